#include "BSP/adc.h"

#include "BSP/delay.h"
#include "driverlib.h"

extern "C" {

volatile uint16_t ADC_VALUE[ADC_VALUE_COUNT];

namespace {

// True when none of the first `number` entries is still at its cleared 0.
bool allRewritten(unsigned int number) {
    for (unsigned i = 0; i < number; ++i) {
        if (ADC_VALUE[i] == 0u) {
            return false;
        }
    }
    return true;
}

}  // namespace

unsigned int adc_getValue(unsigned int number) {
    for (unsigned i = 0; i < ADC_VALUE_COUNT; ++i) {
        ADC_VALUE[i] = 0u;
    }
    // SysTick and frame time-outs served from here on: the time the sleeps took.
    const uint32_t timed_wake_ups = Tick + Reg_tick;
    __WFI();
    // A 0 in the last entry means "not written since the clear", unless the
    // channel really reads 0; the time limit covers that case.
    const uint32_t start = Tick;
    while (ADC_VALUE[number - 1u] == 0u && Tick - start < ADC_FILL_WAIT_LIMIT_MS) {
        __WFI();
    }
    // One more sleep lets the DMA rewrite the entries before its position at
    // the clear. While the host is idle its frame time-out recurs every 1 ms,
    // between two SysTicks, and the two sleeps take 1 ms together. A host that
    // stopped clocking within microseconds of a SysTick phase leaves the two
    // due together: served in one wake-up, or the second just after it, before
    // the next sleep. Two sleeps would then take 2 ms and the byte follow the
    // sensor at half pace until the host clocks again; so two timed interrupts
    // served count as the two sleeps.
    if (Tick + Reg_tick - timed_wake_ups < 2u) {
        __WFI();
    }
    // A host clock edge can end that sleep long before the DMA has gone round
    // the ring (about 0.2 ms); entries it has not rewritten would count as 0.
    // Keep sleeping, within the same time limit, until all are rewritten.
    while (!allRewritten(number) && Tick - start < ADC_FILL_WAIT_LIMIT_MS) {
        __WFI();
    }

    uint32_t sum = 0u;
    for (unsigned i = 0; i < number; ++i) {
        sum += ADC_VALUE[i];
    }
    return sum / number;
}

}  // extern "C"
