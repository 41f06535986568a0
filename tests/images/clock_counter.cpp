// The frequency clock counter as TI's sysctl_frequency_clock_counter example
// sets it up (SYSOSC counted over LFCLK periods, rising edge to rising edge),
// over two windows: 2 LFCLK periods, as TI's example, and 32, with MCLK
// counted. What TI's material gives to expect: SYSOSC and MCLK at 32 MHz,
// LFCLK at 32 768 Hz, so 32e6 x 2 / 32768 = 1953.125 edges in two periods
// (1953 or 1954, by where the window falls between the counted clock's
// edges) and exactly 31250 in 32; FCCDONE is cleared by a start and set when
// the window ends, which begins at the first trigger edge after the start.
// SysTick, on the processor clock, times the 32-period capture.
#include <cstdint>

#include "cmsis_core.h"
#include "device.h"
#include "dl_sysctl.h"
#include "hw_access.h"
#include "regs/scs.h"

extern "C" {

volatile uint32_t sysosc_two_periods;
volatile uint32_t mclk_thirty_two_periods;
volatile uint32_t done_after_start;  // FCCDONE read right after a start
volatile uint32_t capture_cycles;    // processor cycles from the 32-period start to FCCDONE
volatile uint32_t finished;

void SysTick_Handler(void) {}

}  // extern "C"

namespace {

uint32_t systick_now() { return hw_read32(mspm0::scs::SYST_CVR); }

uint32_t measure(DL_SYSCTL_FCC_CLOCK_SOURCE clock, DL_SYSCTL_FCC_TRIG_CNT periods) {
    DL_SYSCTL_configFCC(DL_SYSCTL_FCC_TRIG_TYPE_RISE_RISE, DL_SYSCTL_FCC_TRIG_SOURCE_LFCLK, clock);
    DL_SYSCTL_setFCCPeriods(periods);
    const uint32_t start = systick_now();
    DL_SYSCTL_startFCC();
    done_after_start = DL_SYSCTL_isFCCDone() ? 1u : 0u;
    while (!DL_SYSCTL_isFCCDone()) {
    }
    capture_cycles = (start - systick_now()) & 0xFFFFFFu;  // SysTick counts down
    return DL_SYSCTL_readFCC();
}

}  // namespace

int main(void) {
    DL_SYSCTL_setSYSOSCFreq(DL_SYSCTL_SYSOSC_FREQ_BASE);
    (void)SysTick_Config(0x1000000u);  // the longest period: no wrap within a capture
    sysosc_two_periods = measure(DL_SYSCTL_FCC_CLOCK_SOURCE_SYSOSC, DL_SYSCTL_FCC_TRIG_CNT_02);
    mclk_thirty_two_periods = measure(DL_SYSCTL_FCC_CLOCK_SOURCE_MCLK, DL_SYSCTL_FCC_TRIG_CNT_32);
    finished = 1u;
    for (;;) {
        __WFI();
    }
}
