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

// --- The frequency clock counter (FCC).
enum DL_SYSCTL_FCC_TRIG_TYPE : uint32_t {
    DL_SYSCTL_FCC_TRIG_TYPE_RISE_RISE = 0u,
    DL_SYSCTL_FCC_TRIG_TYPE_LEVEL = mspm0::sysctl::GENCLKCFG_FCCLVLTRIG_LEVEL,
};
enum DL_SYSCTL_FCC_TRIG_SOURCE : uint32_t {
    DL_SYSCTL_FCC_TRIG_SOURCE_FCC_IN = 0u,
    DL_SYSCTL_FCC_TRIG_SOURCE_LFCLK = mspm0::sysctl::GENCLKCFG_FCCTRIGSRC_LFCLK,
};
enum DL_SYSCTL_FCC_CLOCK_SOURCE : uint32_t {
    DL_SYSCTL_FCC_CLOCK_SOURCE_MCLK = mspm0::sysctl::GENCLKCFG_FCCSELCLK_MCLK,
    DL_SYSCTL_FCC_CLOCK_SOURCE_SYSOSC = mspm0::sysctl::GENCLKCFG_FCCSELCLK_SYSOSC,
    DL_SYSCTL_FCC_CLOCK_SOURCE_CLK_OUT = mspm0::sysctl::GENCLKCFG_FCCSELCLK_EXTCLK,
    DL_SYSCTL_FCC_CLOCK_SOURCE_FCC_IN = mspm0::sysctl::GENCLKCFG_FCCSELCLK_FCCIN,
};
// DL_SYSCTL_FCC_TRIG_CNT_01 .. _32: 1 to 32 trigger periods in the window.
enum DL_SYSCTL_FCC_TRIG_CNT : uint32_t {
    DL_SYSCTL_FCC_TRIG_CNT_01 = 0u << mspm0::sysctl::GENCLKCFG_FCCTRIGCNT_SHIFT,
    DL_SYSCTL_FCC_TRIG_CNT_02 = 1u << mspm0::sysctl::GENCLKCFG_FCCTRIGCNT_SHIFT,
    DL_SYSCTL_FCC_TRIG_CNT_32 = 31u << mspm0::sysctl::GENCLKCFG_FCCTRIGCNT_SHIFT,
};
inline constexpr uint32_t DL_SYSCTL_CLK_STATUS_FCC_DONE = mspm0::sysctl::CLKSTATUS_FCCDONE;

inline uint32_t DL_SYSCTL_getClockStatus(void) { return hw_read32(mspm0::SYSCTL_BASE + mspm0::sysctl::CLKSTATUS); }
inline void DL_SYSCTL_configFCC(DL_SYSCTL_FCC_TRIG_TYPE trigLvl, DL_SYSCTL_FCC_TRIG_SOURCE trigSrc,
                                DL_SYSCTL_FCC_CLOCK_SOURCE clkSrc) {
    using namespace mspm0::sysctl;
    hw_update_field32(mspm0::SYSCTL_BASE + GENCLKCFG,
                      GENCLKCFG_FCCLVLTRIG_LEVEL | GENCLKCFG_FCCTRIGSRC_LFCLK | GENCLKCFG_FCCSELCLK_MASK,
                      static_cast<uint32_t>(trigLvl) | static_cast<uint32_t>(trigSrc) | static_cast<uint32_t>(clkSrc));
}
inline void DL_SYSCTL_setFCCPeriods(DL_SYSCTL_FCC_TRIG_CNT periods) {
    using namespace mspm0::sysctl;
    hw_update_field32(mspm0::SYSCTL_BASE + GENCLKCFG, GENCLKCFG_FCCTRIGCNT_MASK, periods);
}
inline void DL_SYSCTL_startFCC(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + FCCCMD, FCCCMD_KEY | FCCCMD_GO);
}
inline bool DL_SYSCTL_isFCCDone(void) {
    return (DL_SYSCTL_getClockStatus() & DL_SYSCTL_CLK_STATUS_FCC_DONE) == DL_SYSCTL_CLK_STATUS_FCC_DONE;
}
inline uint32_t DL_SYSCTL_readFCC(void) { return hw_read32(mspm0::SYSCTL_BASE + mspm0::sysctl::FCC); }
