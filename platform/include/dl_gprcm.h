// The power and reset control every peripheral has at the same offsets
// (PWREN, RSTCTL). Each DriverLib module's DL_<module>_reset and
// DL_<module>_enablePower is this one store, keyed as TI writes it.
#pragma once
#include <cstdint>

#include "hw_access.h"
#include "regs/memory_map.h"

inline void dl_gprcm_reset(uint32_t base) {
    using namespace mspm0::gprcm;
    hw_write32(base + RSTCTL, RSTCTL_KEY | RSTCTL_RESETSTKYCLR | RSTCTL_RESETASSERT);
}

inline void dl_gprcm_enable_power(uint32_t base) {
    using namespace mspm0::gprcm;
    hw_write32(base + PWREN, PWREN_KEY | PWREN_ENABLE);
}
