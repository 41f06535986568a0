// DriverLib common operations.
#pragma once
#include <cstdint>

#include "hw_access.h"

// Spins for at least `cycles` processor cycles.
inline void DL_Common_delayCycles(uint32_t cycles) { hw_delay_cycles(cycles); }
