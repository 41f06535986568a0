// DriverLib system control operations.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/sysctl.h"

enum DL_SYSCTL_BOR_THRESHOLD_LEVEL : uint32_t {
    DL_SYSCTL_BOR_THRESHOLD_LEVEL_0 = 0u,
    DL_SYSCTL_BOR_THRESHOLD_LEVEL_1 = 1u,
    DL_SYSCTL_BOR_THRESHOLD_LEVEL_2 = 2u,
    DL_SYSCTL_BOR_THRESHOLD_LEVEL_3 = 3u,
};
enum DL_SYSCTL_SYSOSC_FREQ : uint32_t {
    DL_SYSCTL_SYSOSC_FREQ_BASE = 0u,  // 32 MHz
    DL_SYSCTL_SYSOSC_FREQ_4M = 1u,
};

inline void DL_SYSCTL_setBORThreshold(DL_SYSCTL_BOR_THRESHOLD_LEVEL level) {
    hw_write32(mspm0::SYSCTL_BASE + mspm0::sysctl::BORTHRESHOLD, level);
}
inline void DL_SYSCTL_setSYSOSCFreq(DL_SYSCTL_SYSOSC_FREQ freq) {
    using namespace mspm0::sysctl;
    hw_update_field32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_FREQ_MASK, freq);
}
inline void DL_SYSCTL_enableMFCLK(void) {
    using namespace mspm0::sysctl;
    hw_set_bits32(mspm0::SYSCTL_BASE + MCLKCFG, MCLKCFG_USEMFTICK);
}
inline void DL_SYSCTL_enableMFPCLK(void) {
    using namespace mspm0::sysctl;
    hw_set_bits32(mspm0::SYSCTL_BASE + GENCLKEN, GENCLKEN_MFPCLKEN);
}

// Whether the image runs from the upper of two swapped flash banks. This part
// has one bank: never, and DriverLib reads no register for it.
inline bool DL_SYSCTL_isExecuteFromUpperFlashBank(void) { return false; }
