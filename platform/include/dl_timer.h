// DriverLib timer operations (TIMG instances).
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/timer.h"

// Configures and runs a TIMG up-counter through its registers, keeping no software state. Reset
// and power come before the configuration, since a reset discards it. The two config structs then
// supply clock and counting mode, and the counter advances once its clock is enabled and CTRCTL's
// enable bit is set. Events are unmasked in IMASK and fetched one at a time through the pending
// index.
enum DL_TIMER_CLOCK : uint32_t {
    DL_TIMER_CLOCK_BUSCLK = mspm0::timer::CLKSEL_BUSCLK_SEL,
    DL_TIMER_CLOCK_MFCLK = mspm0::timer::CLKSEL_MFCLK_SEL,
    DL_TIMER_CLOCK_LFCLK = mspm0::timer::CLKSEL_LFCLK_SEL,
};
enum DL_TIMER_CLOCK_DIVIDE : uint32_t {
    // The field holds the ratio minus one: divide by 8 is written as 7.
    DL_TIMER_CLOCK_DIVIDE_1 = 0u,
    DL_TIMER_CLOCK_DIVIDE_2 = 1u,
    DL_TIMER_CLOCK_DIVIDE_8 = 7u,
};
enum DL_TIMER_TIMER_MODE : uint32_t {
    DL_TIMER_TIMER_MODE_ONE_SHOT_UP = mspm0::timer::CTRCTL_CM_UP,
    // The repeat bit makes the counter start over after reaching the load value; one-shot mode
    // leaves it clear.
    DL_TIMER_TIMER_MODE_PERIODIC_UP = mspm0::timer::CTRCTL_CM_UP | (1u << mspm0::timer::CTRCTL_REPEAT_SHIFT),
};
enum DL_TIMER : uint32_t {
    DL_TIMER_STOP = 0u,
    DL_TIMER_START = mspm0::timer::CTRCTL_EN,
};
// Written into CCCTL_01[0]: the compare unit 0 compares (and so can raise its
// intermediate events) or captures.
enum DL_TIMER_INTERM_INT : uint32_t {
    DL_TIMER_INTERM_INT_ENABLED = mspm0::timer::CCCTL_COC_COMPARE,
    DL_TIMER_INTERM_INT_DISABLED = mspm0::timer::CCCTL_COC_CAPTURE,
};
enum DL_TIMER_IIDX : uint32_t {
    DL_TIMER_IIDX_ZERO = mspm0::timer::IIDX_Z,
    DL_TIMER_IIDX_LOAD = mspm0::timer::IIDX_L,
};
inline constexpr uint32_t DL_TIMER_INTERRUPT_LOAD_EVENT = mspm0::timer::INT_L;

struct DL_Timer_ClockConfig {
    DL_TIMER_CLOCK clockSel;
    DL_TIMER_CLOCK_DIVIDE divideRatio;
    // Divides further by prescale + 1: 32 MHz with divide 8 and prescale 31 gives 125 kHz.
    uint8_t prescale;
};
struct DL_Timer_TimerConfig {
    DL_TIMER_TIMER_MODE timerMode;
    // Last value counted, zero included, so a periodic cycle takes period + 1 counter clocks: 999
    // gives 1000.
    uint32_t period;
    // START sets the enable bit during initialisation; STOP leaves that to DL_Timer_startCounter.
    DL_TIMER startTimer;
    DL_TIMER_INTERM_INT genIntermInt;
    // Goes to compare register 0, not to the counter, which initialisation sets to 0.
    uint32_t counterVal;
};
using DL_TimerG_ClockConfig = DL_Timer_ClockConfig;
using DL_TimerG_TimerConfig = DL_Timer_TimerConfig;

inline void DL_Timer_reset(const GPTIMER_Regs *timer) {
    using namespace mspm0::gprcm;
    hw_write32(timer->base + RSTCTL, RSTCTL_KEY | RSTCTL_RESETSTKYCLR | RSTCTL_RESETASSERT);
}
inline void DL_Timer_enablePower(const GPTIMER_Regs *timer) {
    using namespace mspm0::gprcm;
    hw_write32(timer->base + PWREN, PWREN_KEY | PWREN_ENABLE);
}
inline void DL_Timer_setClockConfig(const GPTIMER_Regs *timer, const DL_Timer_ClockConfig *config) {
    using namespace mspm0::timer;
    hw_write32(timer->base + CLKSEL, config->clockSel);
    hw_write32(timer->base + CLKDIV, config->divideRatio);
    hw_write32(timer->base + CPS, config->prescale);
}
// Counter from 0 to `period`. Every field the counter depends on is written,
// none left to its reset value: compare unit 0 (value and control, advancing
// on every counter clock), and the counter's load, advance and zero
// conditions taken from it.
inline void DL_Timer_initTimerMode(const GPTIMER_Regs *timer, const DL_Timer_TimerConfig *config) {
    using namespace mspm0::timer;
    hw_write32(timer->base + LOAD, config->period);
    hw_write32(timer->base + CC_0, config->counterVal);
    hw_write32(timer->base + CCCTL_0, static_cast<uint32_t>(config->genIntermInt) | CCCTL_ACOND_TIMCLK);
    hw_write32(timer->base + CTR, 0u);
    // Written last because startTimer may set the enable bit here: load, compare and count must be
    // in place before counting begins. The full write also replaces any earlier mode.
    hw_write32(timer->base + CTRCTL, CTRCTL_CVAE_ZERO | config->timerMode | config->startTimer |
                                         CTRCTL_CLC_CCCTL0_LCOND | CTRCTL_CAC_CCCTL0_ACOND | CTRCTL_CZC_CCCTL0_ZCOND);
}
inline void DL_Timer_enableInterrupt(const GPTIMER_Regs *timer, uint32_t interruptMask) {
    hw_set_bits32(timer->base + mspm0::timer::IMASK, interruptMask);
}
inline void DL_Timer_clearInterruptStatus(const GPTIMER_Regs *timer, uint32_t interruptMask) {
    // A plain write suffices, since only the one bits clear events; other pending events stay.
    hw_write32(timer->base + mspm0::timer::ICLR, interruptMask);
}
// Highest pending event; reading it acknowledges that event.
inline DL_TIMER_IIDX DL_Timer_getPendingInterrupt(const GPTIMER_Regs *timer) {
    return static_cast<DL_TIMER_IIDX>(hw_read32(timer->base + mspm0::timer::IIDX));
}
inline void DL_Timer_enableClock(const GPTIMER_Regs *timer) {
    hw_write32(timer->base + mspm0::timer::CCLKCTL, mspm0::timer::CCLKCTL_CLKEN);
}
inline void DL_Timer_startCounter(const GPTIMER_Regs *timer) {
    // Read-modify-write keeps the mode chosen at initialisation. With CVAE_ZERO set there,
    // enabling starts the count from zero.
    hw_set_bits32(timer->base + mspm0::timer::CTRCTL, mspm0::timer::CTRCTL_EN);
}
inline void DL_Timer_stopCounter(const GPTIMER_Regs *timer) {
    hw_clear_bits32(timer->base + mspm0::timer::CTRCTL, mspm0::timer::CTRCTL_EN);
}
inline void DL_Timer_setTimerCount(const GPTIMER_Regs *timer, uint32_t value) {
    hw_write32(timer->base + mspm0::timer::CTR, value);
}
