// DriverLib timer operations (TIMG instances) in timer mode, with DriverLib's
// names and values (dl_timer.h, dl_timerg.h); the DL_TimerG_ names are the
// same operations, as DriverLib's own aliases are.
#pragma once
#include <cstdint>

#include "device.h"
#include "dl_gprcm.h"
#include "hw_access.h"
#include "regs/timer.h"

enum DL_TIMER_CLOCK : uint32_t {
    DL_TIMER_CLOCK_BUSCLK = mspm0::timer::CLKSEL_BUSCLK_SEL,
    DL_TIMER_CLOCK_MFCLK = mspm0::timer::CLKSEL_MFCLK_SEL,
    DL_TIMER_CLOCK_LFCLK = mspm0::timer::CLKSEL_LFCLK_SEL,
};
// CLKDIV.RATIO: divide by the value + 1.
enum DL_TIMER_CLOCK_DIVIDE : uint32_t {
    DL_TIMER_CLOCK_DIVIDE_1 = 0u,
    DL_TIMER_CLOCK_DIVIDE_2 = 1u,
    DL_TIMER_CLOCK_DIVIDE_3 = 2u,
    DL_TIMER_CLOCK_DIVIDE_4 = 3u,
    DL_TIMER_CLOCK_DIVIDE_5 = 4u,
    DL_TIMER_CLOCK_DIVIDE_6 = 5u,
    DL_TIMER_CLOCK_DIVIDE_7 = 6u,
    DL_TIMER_CLOCK_DIVIDE_8 = 7u,
};
// CTRCTL.CM | CTRCTL.REPEAT: the modes without "UP" count down.
enum DL_TIMER_TIMER_MODE : uint32_t {
    DL_TIMER_TIMER_MODE_ONE_SHOT = mspm0::timer::CTRCTL_CM_DOWN,
    DL_TIMER_TIMER_MODE_PERIODIC = mspm0::timer::CTRCTL_CM_DOWN | mspm0::timer::CTRCTL_REPEAT_1,
    DL_TIMER_TIMER_MODE_ONE_SHOT_UP = mspm0::timer::CTRCTL_CM_UP,
    DL_TIMER_TIMER_MODE_PERIODIC_UP = mspm0::timer::CTRCTL_CM_UP | (1u << mspm0::timer::CTRCTL_REPEAT_SHIFT),
    DL_TIMER_TIMER_MODE_ONE_SHOT_UP_DOWN = mspm0::timer::CTRCTL_CM_UP_DOWN,
    DL_TIMER_TIMER_MODE_PERIODIC_UP_DOWN = mspm0::timer::CTRCTL_CM_UP_DOWN | mspm0::timer::CTRCTL_REPEAT_1,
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
    DL_TIMER_IIDX_CC0_DN = mspm0::timer::IIDX_CCD0,
    DL_TIMER_IIDX_CC1_DN = mspm0::timer::IIDX_CCD1,
    DL_TIMER_IIDX_CC0_UP = mspm0::timer::IIDX_CCU0,
    DL_TIMER_IIDX_CC1_UP = mspm0::timer::IIDX_CCU1,
};
enum DL_TIMER_CC_INDEX : uint32_t {
    DL_TIMER_CC_0_INDEX = 0u,
    DL_TIMER_CC_1_INDEX = 1u,
};
// CCCTL_01[n].COC.
inline constexpr uint32_t DL_TIMER_CC_MODE_COMPARE = mspm0::timer::CCCTL_COC_COMPARE;
inline constexpr uint32_t DL_TIMER_CC_MODE_CAPTURE = mspm0::timer::CCCTL_COC_CAPTURE;
// CPU_INT masks; the GEN_EVENT masks have the same bits.
inline constexpr uint32_t DL_TIMER_INTERRUPT_ZERO_EVENT = mspm0::timer::INT_Z;
inline constexpr uint32_t DL_TIMER_INTERRUPT_LOAD_EVENT = mspm0::timer::INT_L;
inline constexpr uint32_t DL_TIMER_INTERRUPT_CC0_DN_EVENT = mspm0::timer::INT_CCD0;
inline constexpr uint32_t DL_TIMER_INTERRUPT_CC1_DN_EVENT = mspm0::timer::INT_CCD1;
inline constexpr uint32_t DL_TIMER_INTERRUPT_CC0_UP_EVENT = mspm0::timer::INT_CCU0;
inline constexpr uint32_t DL_TIMER_INTERRUPT_CC1_UP_EVENT = mspm0::timer::INT_CCU1;
inline constexpr uint32_t DL_TIMER_EVENT_ZERO_EVENT = mspm0::timer::INT_Z;
inline constexpr uint32_t DL_TIMER_EVENT_LOAD_EVENT = mspm0::timer::INT_L;
inline constexpr uint32_t DL_TIMER_EVENT_CC0_DN_EVENT = mspm0::timer::INT_CCD0;
inline constexpr uint32_t DL_TIMER_EVENT_CC0_UP_EVENT = mspm0::timer::INT_CCU0;
// An event route is a word offset from GEN_EVENT0's IMASK: route 2 is GEN_EVENT1.
enum DL_TIMER_EVENT_ROUTE : uint32_t {
    DL_TIMER_EVENT_ROUTE_1 = 0u,
    DL_TIMER_EVENT_ROUTE_2 = 12u,
};
enum DL_TIMER_PUBLISHER_INDEX : uint32_t {
    DL_TIMER_PUBLISHER_INDEX_0 = 0u,
    DL_TIMER_PUBLISHER_INDEX_1 = 1u,
};
inline constexpr uint32_t DL_TIMER_CHANID_MAXIMUM = 0x0Fu;  // FPUB_n.CHANID: 1..15, 0 disconnected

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

inline void DL_Timer_reset(const GPTIMER_Regs *timer) { dl_gprcm_reset(timer->base); }
inline void DL_Timer_enablePower(const GPTIMER_Regs *timer) { dl_gprcm_enable_power(timer->base); }
inline void DL_Timer_setClockConfig(const GPTIMER_Regs *timer, const DL_Timer_ClockConfig *config) {
    using namespace mspm0::timer;
    hw_write32(timer->base + CLKSEL, config->clockSel);
    hw_write32(timer->base + CLKDIV, config->divideRatio);
    hw_write32(timer->base + CPS, config->prescale);
}
// The counter over `period` (LOAD) in `timerMode`. Every field the counter
// depends on is written, none left to its reset value: compare unit 0 (value
// and control, advancing on every counter clock), the counter's load, advance
// and zero conditions taken from it, and where an enabling write starts the
// count: zero for the modes that count up first, LOAD for the down-counts.
// As DriverLib does, each register's named fields alone are updated, in its
// order, and the counter itself is left as it is.
inline void DL_Timer_initTimerMode(const GPTIMER_Regs *timer, const DL_Timer_TimerConfig *config) {
    using namespace mspm0::timer;
    hw_write32(timer->base + LOAD, config->period);
    const uint32_t cvae = (config->timerMode & CTRCTL_CM_MASK) == CTRCTL_CM_DOWN ? CTRCTL_CVAE_LDVAL : CTRCTL_CVAE_ZERO;
    hw_update_field32(timer->base + CTRCTL, CTRCTL_CVAE_MASK, cvae);
    hw_write32(timer->base + CC_0, config->counterVal);
    hw_update_field32(timer->base + CCCTL_0,
                      CCCTL_COC_MASK | CCCTL_ZCOND_MASK | CCCTL_LCOND_MASK | CCCTL_ACOND_MASK | CCCTL_CCOND_MASK,
                      static_cast<uint32_t>(config->genIntermInt) | CCCTL_ACOND_TIMCLK);
    hw_update_field32(timer->base + CTRCTL, CTRCTL_CZC_MASK | CTRCTL_CAC_MASK | CTRCTL_CLC_MASK,
                      CTRCTL_CZC_CCCTL0_ZCOND | CTRCTL_CAC_CCCTL0_ACOND | CTRCTL_CLC_CCCTL0_LCOND);
    hw_update_field32(timer->base + CTRCTL, CTRCTL_REPEAT_MASK | CTRCTL_EN | CTRCTL_CM_MASK,
                      static_cast<uint32_t>(config->timerMode) | config->startTimer);
}
inline void DL_Timer_enableInterrupt(const GPTIMER_Regs *timer, uint32_t interruptMask) {
    hw_set_bits32(timer->base + mspm0::timer::IMASK, interruptMask);
}
inline void DL_Timer_clearInterruptStatus(const GPTIMER_Regs *timer, uint32_t interruptMask) {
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
    hw_set_bits32(timer->base + mspm0::timer::CTRCTL, mspm0::timer::CTRCTL_EN);
}
inline void DL_Timer_stopCounter(const GPTIMER_Regs *timer) {
    hw_clear_bits32(timer->base + mspm0::timer::CTRCTL, mspm0::timer::CTRCTL_EN);
}
inline void DL_Timer_setTimerCount(const GPTIMER_Regs *timer, uint32_t value) {
    hw_write32(timer->base + mspm0::timer::CTR, value);
}
inline void DL_Timer_disableInterrupt(const GPTIMER_Regs *timer, uint32_t interruptMask) {
    hw_clear_bits32(timer->base + mspm0::timer::IMASK, interruptMask);
}
inline uint32_t DL_Timer_getRawInterruptStatus(const GPTIMER_Regs *timer, uint32_t interruptMask) {
    return hw_read32(timer->base + mspm0::timer::RIS) & interruptMask;
}
inline uint32_t DL_Timer_getTimerCount(const GPTIMER_Regs *timer) {
    return hw_read32(timer->base + mspm0::timer::CTR) & mspm0::timer::CTR_CCTR_MASK;
}
inline void DL_Timer_setLoadValue(const GPTIMER_Regs *timer, uint32_t value) {
    hw_write32(timer->base + mspm0::timer::LOAD, value);
}
inline bool DL_Timer_isRunning(const GPTIMER_Regs *timer) {
    return (hw_read32(timer->base + mspm0::timer::CTRCTL) & mspm0::timer::CTRCTL_EN) != 0;
}
inline void DL_Timer_setCaptureCompareValue(const GPTIMER_Regs *timer, uint32_t value, DL_TIMER_CC_INDEX ccIndex) {
    hw_write32(timer->base + mspm0::timer::CC_0 + 4u * ccIndex, value);
}
// Mode (compare or capture) and conditions of unit `ccIndex`; the other fields kept.
inline void DL_Timer_setCaptureCompareCtl(const GPTIMER_Regs *timer, uint32_t ccMode, uint32_t ccCondMask,
                                          DL_TIMER_CC_INDEX ccIndex) {
    using namespace mspm0::timer;
    const uint32_t address = timer->base + CCCTL_0 + 4u * ccIndex;
    const uint32_t fields = CCCTL_COC_MASK | CCCTL_ZCOND_MASK | CCCTL_LCOND_MASK | CCCTL_ACOND_MASK | CCCTL_CCOND_MASK;
    hw_write32(address, (hw_read32(address) & ~fields) | ((ccMode | ccCondMask) & fields));
}
// --- The capture/compare pins as outputs: direction, output control and the
// signal generator's actions.
inline constexpr uint32_t DL_TIMER_CC0_OUTPUT = mspm0::timer::CCPD_C0CCP0;
inline constexpr uint32_t DL_TIMER_CC1_OUTPUT = mspm0::timer::CCPD_C0CCP1;
inline constexpr uint32_t DL_TIMER_CC_OCTL_INIT_VAL_LOW = 0u;
inline constexpr uint32_t DL_TIMER_CC_OCTL_INIT_VAL_HIGH = mspm0::timer::OCTL_CCPIV;
inline constexpr uint32_t DL_TIMER_CC_OCTL_INV_OUT_DISABLED = 0u;
inline constexpr uint32_t DL_TIMER_CC_OCTL_INV_OUT_ENABLED = mspm0::timer::OCTL_CCPOINV;
inline constexpr uint32_t DL_TIMER_CC_OCTL_SRC_FUNCVAL = mspm0::timer::OCTL_CCPO_FUNCVAL;
inline constexpr uint32_t DL_TIMER_CC_ZACT_CCP_HIGH = mspm0::timer::CCACT_CCP_HIGH << mspm0::timer::CCACT_ZACT_SHIFT;
inline constexpr uint32_t DL_TIMER_CC_LACT_CCP_HIGH = mspm0::timer::CCACT_CCP_HIGH << mspm0::timer::CCACT_LACT_SHIFT;
inline constexpr uint32_t DL_TIMER_CC_CDACT_CCP_LOW = mspm0::timer::CCACT_CCP_LOW << mspm0::timer::CCACT_CDACT_SHIFT;
inline constexpr uint32_t DL_TIMER_CC_CUACT_CCP_HIGH = mspm0::timer::CCACT_CCP_HIGH << mspm0::timer::CCACT_CUACT_SHIFT;
inline constexpr uint32_t DL_TIMER_CC_CUACT_CCP_LOW = mspm0::timer::CCACT_CCP_LOW << mspm0::timer::CCACT_CUACT_SHIFT;

inline void DL_Timer_setCCPDirection(const GPTIMER_Regs *timer, uint32_t ccpConfig) {
    hw_write32(timer->base + mspm0::timer::CCPD, ccpConfig);
}
// CCPIV, CCPOINV and CCPO of unit `ccIndex`; the other fields kept.
inline void DL_Timer_setCaptureCompareOutCtl(const GPTIMER_Regs *timer, uint32_t ccpIV, uint32_t ccpOInv, uint32_t ccpO,
                                             DL_TIMER_CC_INDEX ccIndex) {
    using namespace mspm0::timer;
    const uint32_t address = timer->base + OCTL_0 + 4u * ccIndex;
    const uint32_t fields = OCTL_CCPIV | OCTL_CCPOINV | OCTL_CCPO_MASK;
    hw_write32(address, (hw_read32(address) & ~fields) | ((ccpIV | ccpOInv | ccpO) & fields));
}
inline void DL_Timer_setCaptureCompareAction(const GPTIMER_Regs *timer, uint32_t actionsMask,
                                             DL_TIMER_CC_INDEX ccIndex) {
    hw_write32(timer->base + mspm0::timer::CCACT_0 + 4u * ccIndex, actionsMask);
}
// Unmasks `eventMask` in the route's GEN_EVENT block: those events pulse its publisher's channel.
inline void DL_Timer_enableEvent(const GPTIMER_Regs *timer, DL_TIMER_EVENT_ROUTE index, uint32_t eventMask) {
    hw_set_bits32(timer->base + mspm0::timer::GEN_EVENT0_IMASK + 4u * index, eventMask);
}
inline void DL_Timer_setPublisherChanID(const GPTIMER_Regs *timer, DL_TIMER_PUBLISHER_INDEX index, uint8_t chanID) {
    hw_write32(timer->base + mspm0::timer::FPUB_0 + 4u * index, chanID & DL_TIMER_CHANID_MAXIMUM);
}

// --- The capture/compare units' inputs: which CCP pin each unit sees
// (IFCTL), and the conditions its edges meet (CCCTL).
enum DL_TIMER_INPUT_CHAN : uint32_t {
    DL_TIMER_INPUT_CHAN_0 = 0u,
    DL_TIMER_INPUT_CHAN_1 = 1u,
};
inline constexpr uint32_t DL_TIMER_CC0_INPUT = 0u;  // CCPD: the CCP is an input
inline constexpr uint32_t DL_TIMER_CC1_INPUT = 0u;
inline constexpr uint32_t DL_TIMER_CC_INPUT_INV_NOINVERT = 0u;
inline constexpr uint32_t DL_TIMER_CC_INPUT_INV_INVERT = mspm0::timer::IFCTL_INV;
inline constexpr uint32_t DL_TIMER_CC_IN_SEL_CCPX = mspm0::timer::IFCTL_ISEL_CCPX_INPUT;
inline constexpr uint32_t DL_TIMER_CC_IN_SEL_CCPX_PAIR = mspm0::timer::IFCTL_ISEL_CCPX_INPUT_PAIR;
inline constexpr uint32_t DL_TIMER_CC_IN_SEL_CCP0 = mspm0::timer::IFCTL_ISEL_CCP0_INPUT;
inline constexpr uint32_t DL_TIMER_CC_CCOND_NOCAPTURE = mspm0::timer::CCCTL_COND_NONE;
inline constexpr uint32_t DL_TIMER_CC_CCOND_TRIG_RISE = mspm0::timer::CCCTL_COND_RISE;
inline constexpr uint32_t DL_TIMER_CC_CCOND_TRIG_FALL = mspm0::timer::CCCTL_COND_FALL;
inline constexpr uint32_t DL_TIMER_CC_CCOND_TRIG_EDGE = mspm0::timer::CCCTL_COND_EDGE;
inline constexpr uint32_t DL_TIMER_CC_ACOND_TIMCLK = mspm0::timer::CCCTL_ACOND_TIMCLK;
inline constexpr uint32_t DL_TIMER_CC_LCOND_NONE = 0u;
inline constexpr uint32_t DL_TIMER_CC_ZCOND_NONE = 0u;
enum DL_TIMER_COMPARE_EDGE_DETECTION_MODE : uint32_t {
    DL_TIMER_COMPARE_EDGE_DETECTION_MODE_RISING = mspm0::timer::CCCTL_COND_RISE << mspm0::timer::CCCTL_ACOND_SHIFT,
    DL_TIMER_COMPARE_EDGE_DETECTION_MODE_FALLING = mspm0::timer::CCCTL_COND_FALL << mspm0::timer::CCCTL_ACOND_SHIFT,
    DL_TIMER_COMPARE_EDGE_DETECTION_MODE_EDGE = mspm0::timer::CCCTL_COND_EDGE << mspm0::timer::CCCTL_ACOND_SHIFT,
};
enum DL_TIMER_CAPTURE_COMBINED_MODE : uint32_t {
    DL_TIMER_CAPTURE_COMBINED_MODE_PULSE_WIDTH_AND_PERIOD,
    DL_TIMER_CAPTURE_COMBINED_MODE_PULSE_WIDTH_AND_PERIOD_UP,
};
enum DL_TIMER_COMPARE_MODE : uint32_t {
    DL_TIMER_COMPARE_MODE_EDGE_COUNT,
    DL_TIMER_COMPARE_MODE_EDGE_COUNT_UP,
    DL_TIMER_COMPARE_MODE_EDGE_COUNT_UP_DOWN,
};
struct DL_Timer_CaptureCombinedConfig {
    DL_TIMER_CAPTURE_COMBINED_MODE captureMode;
    uint32_t period;
    DL_TIMER startTimer;
    DL_TIMER_INPUT_CHAN inputChan;
    uint32_t inputInvMode;
};
struct DL_Timer_CompareConfig {
    DL_TIMER_COMPARE_MODE compareMode;
    uint32_t count;
    DL_TIMER_COMPARE_EDGE_DETECTION_MODE edgeDetectMode;
    DL_TIMER_INPUT_CHAN inputChan;
    uint32_t inputInvMode;
    DL_TIMER startTimer;
};
using DL_TimerG_CaptureCombinedConfig = DL_Timer_CaptureCombinedConfig;
using DL_TimerG_CompareConfig = DL_Timer_CompareConfig;

// Inversion and source of unit `ccIndex`'s input; the filter fields kept.
inline void DL_Timer_setCaptureCompareInput(const GPTIMER_Regs *timer, uint32_t inv, uint32_t isel,
                                            DL_TIMER_CC_INDEX ccIndex) {
    using namespace mspm0::timer;
    hw_update_field32(timer->base + IFCTL_0 + 4u * ccIndex, IFCTL_INV | IFCTL_ISEL_MASK, inv | isel);
}
inline uint32_t DL_Timer_getCaptureCompareValue(const GPTIMER_Regs *timer, DL_TIMER_CC_INDEX ccIndex) {
    return hw_read32(timer->base + mspm0::timer::CC_0 + 4u * ccIndex);
}
inline uint32_t DL_Timer_getLoadValue(const GPTIMER_Regs *timer) { return hw_read32(timer->base + mspm0::timer::LOAD); }
// The counter's mode, start value, repeat and enable after an input set-up,
// with its zero, advance and load conditions from the input's unit: the CTRCTL
// fields DriverLib's capture and compare set-ups write.
inline void dl_timer_set_input_counter(const GPTIMER_Regs *timer, DL_TIMER_INPUT_CHAN chan, uint32_t countMode,
                                       DL_TIMER startTimer) {
    using namespace mspm0::timer;
    const uint32_t conditions = chan == DL_TIMER_INPUT_CHAN_1
                                    ? CTRCTL_CZC_CCCTL1_ZCOND | CTRCTL_CAC_CCCTL1_ACOND | CTRCTL_CLC_CCCTL1_LCOND
                                    : 0u;
    hw_update_field32(timer->base + CTRCTL,
                      CTRCTL_CZC_MASK | CTRCTL_CAC_MASK | CTRCTL_CLC_MASK | CTRCTL_CVAE_MASK | CTRCTL_CM_MASK |
                          CTRCTL_REPEAT_MASK | CTRCTL_EN,
                      conditions | CTRCTL_CVAE_LDVAL | countMode | CTRCTL_REPEAT_1 | startTimer);
}
// Period and pulse width of one pin: the input's unit captures its falling
// edges, the other unit (through ISEL's pair input) its rising edges; no
// load condition (TI's set-up leaves the counter's reload to software).
inline void DL_Timer_initCaptureCombinedMode(const GPTIMER_Regs *timer, const DL_Timer_CaptureCombinedConfig *config) {
    using namespace mspm0::timer;
    const bool chan1 = config->inputChan == DL_TIMER_INPUT_CHAN_1;
    const DL_TIMER_CC_INDEX unit = chan1 ? DL_TIMER_CC_1_INDEX : DL_TIMER_CC_0_INDEX;
    const DL_TIMER_CC_INDEX pair = chan1 ? DL_TIMER_CC_0_INDEX : DL_TIMER_CC_1_INDEX;
    hw_write32(timer->base + LOAD, config->period);
    DL_Timer_setCaptureCompareInput(timer, config->inputInvMode,
                                    chan1 ? DL_TIMER_CC_IN_SEL_CCPX : DL_TIMER_CC_IN_SEL_CCP0, unit);
    DL_Timer_setCaptureCompareInput(timer, config->inputInvMode, DL_TIMER_CC_IN_SEL_CCPX_PAIR, pair);
    DL_Timer_setCaptureCompareCtl(timer, DL_TIMER_CC_MODE_CAPTURE, DL_TIMER_CC_CCOND_TRIG_FALL, unit);
    DL_Timer_setCaptureCompareCtl(timer, DL_TIMER_CC_MODE_CAPTURE, DL_TIMER_CC_CCOND_TRIG_RISE, pair);
    // DriverLib stores the input's direction whole: both CCPs inputs.
    DL_Timer_setCCPDirection(timer, DL_TIMER_CC0_INPUT | DL_TIMER_CC1_INPUT);
    const bool up = config->captureMode == DL_TIMER_CAPTURE_COMBINED_MODE_PULSE_WIDTH_AND_PERIOD_UP;
    dl_timer_set_input_counter(timer, config->inputChan, up ? CTRCTL_CM_UP : CTRCTL_CM_DOWN, config->startTimer);
}
// Edge counting: the counter advances on the input's edges (ACOND), over
// LOAD = `count`; the unit compares (its CC is left as it is).
inline void DL_Timer_initCompareMode(const GPTIMER_Regs *timer, const DL_Timer_CompareConfig *config) {
    using namespace mspm0::timer;
    const bool chan1 = config->inputChan == DL_TIMER_INPUT_CHAN_1;
    const DL_TIMER_CC_INDEX unit = chan1 ? DL_TIMER_CC_1_INDEX : DL_TIMER_CC_0_INDEX;
    DL_Timer_setCaptureCompareInput(timer, config->inputInvMode,
                                    chan1 ? DL_TIMER_CC_IN_SEL_CCPX : DL_TIMER_CC_IN_SEL_CCP0, unit);
    hw_write32(timer->base + LOAD, config->count);
    DL_Timer_setCaptureCompareCtl(timer, DL_TIMER_CC_MODE_COMPARE, config->edgeDetectMode, unit);
    const uint32_t mode =
        config->compareMode == DL_TIMER_COMPARE_MODE_EDGE_COUNT_UP
            ? CTRCTL_CM_UP
            : (config->compareMode == DL_TIMER_COMPARE_MODE_EDGE_COUNT_UP_DOWN ? CTRCTL_CM_UP_DOWN : CTRCTL_CM_DOWN);
    dl_timer_set_input_counter(timer, config->inputChan, mode, config->startTimer);
}

// The TIMG names of these operations.
inline constexpr auto &DL_TimerG_reset = DL_Timer_reset;
inline constexpr auto &DL_TimerG_enablePower = DL_Timer_enablePower;
inline constexpr auto &DL_TimerG_setClockConfig = DL_Timer_setClockConfig;
inline constexpr auto &DL_TimerG_initTimerMode = DL_Timer_initTimerMode;
inline constexpr auto &DL_TimerG_enableInterrupt = DL_Timer_enableInterrupt;
inline constexpr auto &DL_TimerG_disableInterrupt = DL_Timer_disableInterrupt;
inline constexpr auto &DL_TimerG_clearInterruptStatus = DL_Timer_clearInterruptStatus;
inline constexpr auto &DL_TimerG_getPendingInterrupt = DL_Timer_getPendingInterrupt;
inline constexpr auto &DL_TimerG_enableClock = DL_Timer_enableClock;
inline constexpr auto &DL_TimerG_startCounter = DL_Timer_startCounter;
inline constexpr auto &DL_TimerG_stopCounter = DL_Timer_stopCounter;
inline constexpr auto &DL_TimerG_getTimerCount = DL_Timer_getTimerCount;
inline constexpr auto &DL_TimerG_setCaptureCompareValue = DL_Timer_setCaptureCompareValue;
inline constexpr auto &DL_TimerG_setCaptureCompareCtl = DL_Timer_setCaptureCompareCtl;
inline constexpr auto &DL_TimerG_enableEvent = DL_Timer_enableEvent;
inline constexpr auto &DL_TimerG_setPublisherChanID = DL_Timer_setPublisherChanID;
inline constexpr auto &DL_TimerG_setCCPDirection = DL_Timer_setCCPDirection;
inline constexpr auto &DL_TimerG_setCaptureCompareOutCtl = DL_Timer_setCaptureCompareOutCtl;
inline constexpr auto &DL_TimerG_setCaptureCompareAction = DL_Timer_setCaptureCompareAction;
inline constexpr auto &DL_TimerG_setCaptureCompareInput = DL_Timer_setCaptureCompareInput;
inline constexpr auto &DL_TimerG_getCaptureCompareValue = DL_Timer_getCaptureCompareValue;
inline constexpr auto &DL_TimerG_getLoadValue = DL_Timer_getLoadValue;
inline constexpr auto &DL_TimerG_initCaptureCombinedMode = DL_Timer_initCaptureCombinedMode;
inline constexpr auto &DL_TimerG_initCompareMode = DL_Timer_initCompareMode;
