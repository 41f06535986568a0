// MSPM0L1306 device definitions used by the firmware: interrupt numbers and
// the peripheral instances that DriverLib operations take.
#pragma once
#include <cstdint>

#include "regs/memory_map.h"

enum IRQn_Type : int8_t {
    NonMaskableInt_IRQn = -14,
    HardFault_IRQn = -13,
    SVCall_IRQn = -5,
    PendSV_IRQn = -2,
    SysTick_IRQn = -1,
    GPIOA_INT_IRQn = 1,  // interrupt group 1 (GPIOA, COMP0)
    TIMG1_INT_IRQn = 2,
    ADC0_INT_IRQn = 4,
    SPI0_INT_IRQn = 9,
    UART1_INT_IRQn = 13,
    UART0_INT_IRQn = 15,
    TIMG0_INT_IRQn = 16,
    TIMG2_INT_IRQn = 18,
    TIMG4_INT_IRQn = 20,
    I2C0_INT_IRQn = 24,
    I2C1_INT_IRQn = 25,
    DMA_INT_IRQn = 31,
};

// A peripheral instance is the base address of its register block. DriverLib
// operations take a pointer to one, so the calls read as the vendor's do.
struct GPIO_Regs {
    uint32_t base;
};
struct GPTIMER_Regs {
    uint32_t base;
};
struct ADC12_Regs {
    uint32_t base;
};
struct DMA_Regs {
    uint32_t base;
};
struct FLASHCTL_Regs {
    uint32_t base;
};
struct SYSCTL_Regs {
    uint32_t base;
};

inline constexpr GPIO_Regs GPIOA_INSTANCE{mspm0::GPIOA_BASE};
inline constexpr GPTIMER_Regs TIMG0_INSTANCE{mspm0::TIMG0_BASE};
inline constexpr ADC12_Regs ADC0_INSTANCE{mspm0::ADC0_BASE};
inline constexpr DMA_Regs DMA_INSTANCE{mspm0::DMA_BASE};
inline constexpr FLASHCTL_Regs FLASHCTL_INSTANCE{mspm0::FLASHCTL_BASE};
inline constexpr SYSCTL_Regs SYSCTL_INSTANCE{mspm0::SYSCTL_BASE};

inline constexpr const GPIO_Regs *GPIOA = &GPIOA_INSTANCE;
inline constexpr const GPTIMER_Regs *TIMG0 = &TIMG0_INSTANCE;
inline constexpr const ADC12_Regs *ADC0 = &ADC0_INSTANCE;
inline constexpr const DMA_Regs *DMA = &DMA_INSTANCE;
inline constexpr const FLASHCTL_Regs *FLASHCTL = &FLASHCTL_INSTANCE;
inline constexpr const SYSCTL_Regs *SYSCTL = &SYSCTL_INSTANCE;
