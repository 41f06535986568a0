// The runtime entry that the reset handler jumps to: memory initialisation
// (the flash command routine copied to RAM, initialised data copied, the rest
// of RAM zeroed), then main. Supplied by the platform backend.
#pragma once
#include <cstdint>

extern "C" [[noreturn]] void _c_int00(void);

// Top of the stack, first word of the vector table.
extern "C" uint32_t __StackTop[];
