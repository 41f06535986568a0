// ADC sample ring filled by DMA channel 0, and its averaging.
#pragma once
#include <cstdint>

extern "C" {
inline constexpr unsigned ADC_VALUE_COUNT = 40u;
// Written by the DMA at any moment: every access must reach memory.
extern volatile uint16_t ADC_VALUE[ADC_VALUE_COUNT];

// Empties the ring, sleeps until the DMA has refilled it and returns the
// truncated mean of the first `number` entries (1..40).
unsigned int adc_getValue(unsigned int number);
}

// Longest wait, in Tick counts, for the last averaged entry to be written. A
// channel at 0 V converts to 0 and never marks the entry as written.
inline constexpr uint32_t ADC_FILL_WAIT_LIMIT_MS = 3u;
