// ADC sample ring filled by DMA channel 0, and its averaging.
#pragma once
#include <cstdint>

extern "C" {
inline constexpr unsigned ADC_VALUE_COUNT = 40u;
// Written by the DMA at any moment: every access must reach memory.
extern volatile uint16_t ADC_VALUE[ADC_VALUE_COUNT];

// Empties the ring, lets the DMA refill it with one block and returns the
// truncated mean of the first `number` entries (1..40).
unsigned int adc_getValue(unsigned int number);
}

// Longest wait, in Tick counts, for the DMA to report the block done; entries
// it has not written by then count as 0.
inline constexpr uint32_t ADC_FILL_WAIT_LIMIT_MS = 3u;
