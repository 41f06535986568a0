// DriverLib system control operations.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/scs.h"
#include "regs/sysctl.h"

// Sets up clocks, low-power modes, clock output, frequency measurement and SHUTDOWN handling
// through the SYSCTL registers and the core's SCR. A power policy function only selects the mode;
// the caller's next WFI enters it. CLK_OUT and the frequency counter share GENCLKCFG, so each
// updates just its own fields. After a wake-up from SHUTDOWN the order is: read the reset cause,
// restore the saved bytes, set up the pins, then release the IO.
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
    // Only the frequency field changes; the SYSOSC bits that the STOP policies manage in the same
    // register are kept.
    hw_update_field32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_FREQ_MASK, freq);
}
inline void DL_SYSCTL_enableMFCLK(void) {
    using namespace mspm0::sysctl;
    hw_set_bits32(mspm0::SYSCTL_BASE + MCLKCFG, MCLKCFG_USEMFTICK);
}
inline void DL_SYSCTL_enableMFPCLK(void) {
    using namespace mspm0::sysctl;
    // Needed before MFPCLK can serve as the CLK_OUT source, since DL_SYSCTL_enableExternalClock
    // turns on the output alone.
    hw_set_bits32(mspm0::SYSCTL_BASE + GENCLKEN, GENCLKEN_MFPCLKEN);
}

// --- Power policies: which mode a WFI enters. SLEEP keeps RUN's clocks; a
// deep sleep (SCB SCR.SLEEPDEEP) enters STOP or STANDBY as PMODECFG and the
// policy bits select.
inline void DL_SYSCTL_enableSleepOnExit(void) { hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPONEXIT); }
// While the bit is set the core goes back to sleep when the last handler returns. Clearing it
// inside a handler lets the main code continue after that return.
inline void DL_SYSCTL_disableSleepOnExit(void) {
    hw_clear_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPONEXIT);
}
// A one-bit mask that doubles as the value to compare with: bit set means MCLK runs from LFCLK.
inline constexpr uint32_t DL_SYSCTL_CLK_STATUS_MCLK_SOURCE_LFCLK = mspm0::sysctl::CLKSTATUS_CURMCLKSEL;
// MCLK back from LFCLK to SYSOSC (both bits cleared whatever the way in), once
// CLKSTATUS says so.
inline void DL_SYSCTL_switchMCLKfromLFCLKtoSYSOSC(void) {
    using namespace mspm0::sysctl;
    // SYSOSC is switched on first, so the clock that MCLK moves to is available before LFCLK is
    // deselected.
    hw_clear_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_DISABLE);
    hw_clear_bits32(mspm0::SYSCTL_BASE + MCLKCFG, MCLKCFG_USELFCLK);
    // Returns at once if MCLK was not on LFCLK; otherwise it spins, with no time limit, until the
    // hardware reports the change.
    while ((hw_read32(mspm0::SYSCTL_BASE + CLKSTATUS) & CLKSTATUS_CURMCLKSEL) ==
           DL_SYSCTL_CLK_STATUS_MCLK_SOURCE_LFCLK) {
    }
}
// With SLEEPDEEP clear a WFI enters plain SLEEP, so whatever mode an earlier policy left in
// PMODECFG does not matter.
inline void DL_SYSCTL_setPowerPolicyRUN0SLEEP0(void) {
    DL_SYSCTL_switchMCLKfromLFCLKtoSYSOSC();
    hw_clear_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
}
// The three STOP policies differ in two bits, USE4MHZSTOP and DISABLESTOP: 0 and 0 for STOP0, 1
// and 0 for STOP1, 0 and 1 for STOP2. Each function writes both, so the result does not depend on
// the policy chosen before.
inline void DL_SYSCTL_setPowerPolicySTOP0(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_STOP);
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
    hw_clear_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_USE4MHZSTOP | SYSOSCCFG_DISABLESTOP);
}
inline void DL_SYSCTL_setPowerPolicySTOP1(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_STOP);
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
    hw_set_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_USE4MHZSTOP);
    // An earlier STOP2 leaves this bit set, which would turn SYSOSC off in STOP instead of running
    // it at 4 MHz.
    hw_clear_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_DISABLESTOP);
}
inline void DL_SYSCTL_setPowerPolicySTOP2(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_STOP);
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
    hw_clear_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_USE4MHZSTOP);
    // SYSOSC is off during this STOP, so nothing that depends on it keeps running there.
    hw_set_bits32(mspm0::SYSCTL_BASE + SYSOSCCFG, SYSOSCCFG_DISABLESTOP);
}
inline void DL_SYSCTL_setPowerPolicySTANDBY0(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_STANDBY);
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
    // Undoes what STANDBY1 sets; this bit is the only difference between the two STANDBY policies.
    hw_clear_bits32(mspm0::SYSCTL_BASE + MCLKCFG, MCLKCFG_STOPCLKSTBY);
}
inline void DL_SYSCTL_setPowerPolicySTANDBY1(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_STANDBY);
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
    hw_set_bits32(mspm0::SYSCTL_BASE + MCLKCFG, MCLKCFG_STOPCLKSTBY);
}

// --- CLK_OUT: a clock on the pins whose PINCM selects SYSCTL_CLK_OUT.
enum DL_SYSCTL_CLK_OUT_SOURCE : uint32_t {
    DL_SYSCTL_CLK_OUT_SOURCE_SYSOSC = mspm0::sysctl::GENCLKCFG_EXCLKSRC_SYSOSC,
    DL_SYSCTL_CLK_OUT_SOURCE_ULPCLK = mspm0::sysctl::GENCLKCFG_EXCLKSRC_ULPCLK,  // a divider needed
    DL_SYSCTL_CLK_OUT_SOURCE_LFCLK = mspm0::sysctl::GENCLKCFG_EXCLKSRC_LFCLK,
    DL_SYSCTL_CLK_OUT_SOURCE_MFPCLK = mspm0::sysctl::GENCLKCFG_EXCLKSRC_MFPCLK,  // a divider needed
};
// DL_SYSCTL_CLK_OUT_DIVIDE_2 .. _16: the divider on, dividing by 2 x (EXCLKDIVVAL + 1).
enum DL_SYSCTL_CLK_OUT_DIVIDE : uint32_t {
    DL_SYSCTL_CLK_OUT_DIVIDE_DISABLE = 0u,
    DL_SYSCTL_CLK_OUT_DIVIDE_2 = mspm0::sysctl::GENCLKCFG_EXCLKDIVEN,  // EXCLKDIVVAL 0
    // The divider value here is 1, giving 2 x (1 + 1) = 4; in the same way 3 gives 8 and 7 gives
    // 16.
    DL_SYSCTL_CLK_OUT_DIVIDE_4 =
        mspm0::sysctl::GENCLKCFG_EXCLKDIVEN | (1u << mspm0::sysctl::GENCLKCFG_EXCLKDIVVAL_SHIFT),
    DL_SYSCTL_CLK_OUT_DIVIDE_8 =
        mspm0::sysctl::GENCLKCFG_EXCLKDIVEN | (3u << mspm0::sysctl::GENCLKCFG_EXCLKDIVVAL_SHIFT),
    DL_SYSCTL_CLK_OUT_DIVIDE_16 =
        mspm0::sysctl::GENCLKCFG_EXCLKDIVEN | (7u << mspm0::sysctl::GENCLKCFG_EXCLKDIVVAL_SHIFT),
};
inline void DL_SYSCTL_enableExternalClock(DL_SYSCTL_CLK_OUT_SOURCE source, DL_SYSCTL_CLK_OUT_DIVIDE divider) {
    using namespace mspm0::sysctl;
    // Source and divider change in one update and the output is enabled afterwards, so a stopped
    // CLK_OUT starts with its final settings. The FCC fields in this register are left alone.
    hw_update_field32(mspm0::SYSCTL_BASE + GENCLKCFG,
                      GENCLKCFG_EXCLKDIVEN | GENCLKCFG_EXCLKDIVVAL_MASK | GENCLKCFG_EXCLKSRC_MASK,
                      static_cast<uint32_t>(divider) | static_cast<uint32_t>(source));
    hw_set_bits32(mspm0::SYSCTL_BASE + GENCLKEN, GENCLKEN_EXCLKEN);
}
// The source and divider stay in GENCLKCFG; only the output is gated.
inline void DL_SYSCTL_disableExternalClock(void) {
    hw_clear_bits32(mspm0::SYSCTL_BASE + mspm0::sysctl::GENCLKEN, mspm0::sysctl::GENCLKEN_EXCLKEN);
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
    // The field holds the number of periods minus one, so 32 periods are stored as 31. A longer
    // window gives finer resolution: a 32 MHz clock counted over LFCLK periods of 1/32768 s gives
    // about 977 for one period and 31250 for 32.
    DL_SYSCTL_FCC_TRIG_CNT_32 = 31u << mspm0::sysctl::GENCLKCFG_FCCTRIGCNT_SHIFT,
};
inline constexpr uint32_t DL_SYSCTL_CLK_STATUS_FCC_DONE = mspm0::sysctl::CLKSTATUS_FCCDONE;

inline uint32_t DL_SYSCTL_getClockStatus(void) { return hw_read32(mspm0::SYSCTL_BASE + mspm0::sysctl::CLKSTATUS); }
inline void DL_SYSCTL_configFCC(DL_SYSCTL_FCC_TRIG_TYPE trigLvl, DL_SYSCTL_FCC_TRIG_SOURCE trigSrc,
                                DL_SYSCTL_FCC_CLOCK_SOURCE clkSrc) {
    using namespace mspm0::sysctl;
    // The two single-bit constants serve as masks too, because their alternatives, RISE_RISE and
    // FCC_IN, are zero. FCCTRIGCNT is not in the mask, so this and DL_SYSCTL_setFCCPeriods can be
    // called in either order.
    hw_update_field32(mspm0::SYSCTL_BASE + GENCLKCFG,
                      GENCLKCFG_FCCLVLTRIG_LEVEL | GENCLKCFG_FCCTRIGSRC_LFCLK | GENCLKCFG_FCCSELCLK_MASK,
                      static_cast<uint32_t>(trigLvl) | static_cast<uint32_t>(trigSrc) | static_cast<uint32_t>(clkSrc));
}
inline void DL_SYSCTL_setFCCPeriods(DL_SYSCTL_FCC_TRIG_CNT periods) {
    using namespace mspm0::sysctl;
    hw_update_field32(mspm0::SYSCTL_BASE + GENCLKCFG, GENCLKCFG_FCCTRIGCNT_MASK, periods);
}
// Configure the sources and the window first, then start, wait for DL_SYSCTL_isFCCDone and read
// the count with DL_SYSCTL_readFCC.
inline void DL_SYSCTL_startFCC(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + FCCCMD, FCCCMD_KEY | FCCCMD_GO);
}
inline bool DL_SYSCTL_isFCCDone(void) {
    return (DL_SYSCTL_getClockStatus() & DL_SYSCTL_CLK_STATUS_FCC_DONE) == DL_SYSCTL_CLK_STATUS_FCC_DONE;
}
// The count is in cycles of the selected clock, so with an LFCLK trigger the frequency is count x
// 32768 / periods: 31250 over 32 periods gives 32 MHz.
inline uint32_t DL_SYSCTL_readFCC(void) { return hw_read32(mspm0::SYSCTL_BASE + mspm0::sysctl::FCC); }

// --- The reset cause, the SHUTDOWN storage and the IO lock after SHUTDOWN.
enum DL_SYSCTL_RESET_CAUSE : uint32_t {
    // Only three causes are named; DL_SYSCTL_getResetCause casts whatever ID the register holds,
    // so callers need a default case.
    DL_SYSCTL_RESET_CAUSE_NO_RESET = mspm0::sysctl::RSTCAUSE_ID_NORST,
    DL_SYSCTL_RESET_CAUSE_POR_HW_FAILURE = mspm0::sysctl::RSTCAUSE_ID_PORHWFAIL,
    DL_SYSCTL_RESET_CAUSE_BOR_WAKE_FROM_SHUTDOWN = mspm0::sysctl::RSTCAUSE_ID_BORWAKESHUTDN,
};
enum DL_SYSCTL_SHUTDOWN_STORAGE_BYTE : uint32_t {
    DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_0 = 0u,
    DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_1 = 1u,
    DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_2 = 2u,
    DL_SYSCTL_SHUTDOWN_STORAGE_BYTE_3 = 3u,
};
// Tested against DL_SYSCTL_getStatus: while it is set, the IO are still held from SHUTDOWN and
// wait for DL_SYSCTL_releaseShutdownIO.
inline constexpr uint32_t DL_SYSCTL_STATUS_SHUTDOWN_IO_LOCK_TRUE = mspm0::sysctl::SYSSTATUS_SHDNIOLOCK;

// A read of RSTCAUSE clears it: the cause since the last read.
inline DL_SYSCTL_RESET_CAUSE DL_SYSCTL_getResetCause(void) {
    using namespace mspm0::sysctl;
    // Keep the returned value, because the read has already used it up for any later caller.
    return static_cast<DL_SYSCTL_RESET_CAUSE>(hw_read32(mspm0::SYSCTL_BASE + RSTCAUSE) & RSTCAUSE_ID_MASK);
}
inline uint32_t DL_SYSCTL_getStatus(void) { return hw_read32(mspm0::SYSCTL_BASE + mspm0::sysctl::SYSSTATUS); }
inline uint8_t DL_SYSCTL_getShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE index) {
    using namespace mspm0::sysctl;
    // Each stored byte has a 32-bit register of its own, so byte 3 is at offset 12 from
    // SHUTDNSTORE0, not 3.
    return static_cast<uint8_t>(hw_read32(mspm0::SYSCTL_BASE + SHUTDNSTORE0 + 4u * index) & SHUTDNSTORE_DATA_MASK);
}
inline void DL_SYSCTL_setShutdownStorageByte(DL_SYSCTL_SHUTDOWN_STORAGE_BYTE index, uint8_t data) {
    using namespace mspm0::sysctl;
    // Must be done before the WFI that enters SHUTDOWN, as a value held only in SRAM is gone
    // afterwards.
    hw_update_field32(mspm0::SYSCTL_BASE + SHUTDNSTORE0 + 4u * index, SHUTDNSTORE_DATA_MASK, data);
}
// After a SHUTDOWN the IO keep their state until this; set them up first.
inline void DL_SYSCTL_releaseShutdownIO(void) {
    using namespace mspm0::sysctl;
    // Both the key and the release bit have to be in the same write.
    hw_write32(mspm0::SYSCTL_BASE + SHDNIOREL, SHDNIOREL_KEY | SHDNIOREL_RELEASE);
}
// SHUTDOWN on the next WFI or WFE: every register and the SRAM are lost but
// the SHUTDNSTORE bytes; a wake-up IO, NRST or a debug connection ends it
// with a BOR.
inline void DL_SYSCTL_setPowerPolicySHUTDOWN(void) {
    using namespace mspm0::sysctl;
    hw_write32(mspm0::SYSCTL_BASE + PMODECFG, PMODECFG_DSLEEP_SHUTDOWN);
    // From here on any WFI, even one in an idle loop, enters SHUTDOWN until another policy is
    // selected, so save the storage bytes and set up the wake-up pins beforehand.
    hw_set_bits32(mspm0::scs::SCB_SCR, mspm0::scs::SCB_SCR_SLEEPDEEP);
}
