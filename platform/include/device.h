// MSPM0L1306 device definitions used by the firmware: interrupt numbers and
// the peripheral instances that DriverLib operations take.
#pragma once
#include <cstdint>

#include "regs/memory_map.h"

// The device's interrupt lines, written once: IRQ number (the NVIC bit; its
// vector slot is 16 + IRQ), the interrupt's CMSIS name, the start-up's
// handler and what raises it. The IRQn enumeration below, the start-up's
// vector table and the simulator's exception names all expand this list.
// IRQ numbers missing here are reserved on this device.
#define MSPM0_INTERRUPTS(X)                                  \
    X(0, FLASHCTL_INT_IRQn, GROUP0_IRQHandler, "GROUP0")     \
    X(1, GPIOA_INT_IRQn, GROUP1_IRQHandler, "GROUP1: GPIOA") \
    X(2, TIMG1_INT_IRQn, TIMG1_IRQHandler, "TIMG1")          \
    X(4, ADC0_INT_IRQn, ADC0_IRQHandler, "ADC0")             \
    X(9, SPI0_INT_IRQn, SPI0_IRQHandler, "SPI0")             \
    X(13, UART1_INT_IRQn, UART1_IRQHandler, "UART1")         \
    X(15, UART0_INT_IRQn, UART0_IRQHandler, "UART0")         \
    X(16, TIMG0_INT_IRQn, TIMG0_IRQHandler, "TIMG0")         \
    X(18, TIMG2_INT_IRQn, TIMG2_IRQHandler, "TIMG2")         \
    X(20, TIMG4_INT_IRQn, TIMG4_IRQHandler, "TIMG4")         \
    X(24, I2C0_INT_IRQn, I2C0_IRQHandler, "I2C0")            \
    X(25, I2C1_INT_IRQn, I2C1_IRQHandler, "I2C1")            \
    X(31, DMA_INT_IRQn, DMA_IRQHandler, "DMA")

enum IRQn_Type : int8_t {
    NonMaskableInt_IRQn = -14,
    HardFault_IRQn = -13,
    SVCall_IRQn = -5,
    PendSV_IRQn = -2,
    SysTick_IRQn = -1,
#define MSPM0_IRQN(number, irqn, handler, source) irqn = (number),
    MSPM0_INTERRUPTS(MSPM0_IRQN)
#undef MSPM0_IRQN
    // Group 0 gathers these; the vendor names the one line after each.
    WWDT0_INT_IRQn = FLASHCTL_INT_IRQn,
    DEBUGSS_INT_IRQn = FLASHCTL_INT_IRQn,
    SYSCTL_INT_IRQn = FLASHCTL_INT_IRQn,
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
inline constexpr GPTIMER_Regs TIMG1_INSTANCE{mspm0::TIMG1_BASE};
inline constexpr GPTIMER_Regs TIMG2_INSTANCE{mspm0::TIMG2_BASE};
inline constexpr GPTIMER_Regs TIMG4_INSTANCE{mspm0::TIMG4_BASE};
inline constexpr ADC12_Regs ADC0_INSTANCE{mspm0::ADC0_BASE};
inline constexpr DMA_Regs DMA_INSTANCE{mspm0::DMA_BASE};
inline constexpr FLASHCTL_Regs FLASHCTL_INSTANCE{mspm0::FLASHCTL_BASE};
inline constexpr SYSCTL_Regs SYSCTL_INSTANCE{mspm0::SYSCTL_BASE};

inline constexpr const GPIO_Regs *GPIOA = &GPIOA_INSTANCE;
inline constexpr const GPTIMER_Regs *TIMG0 = &TIMG0_INSTANCE;
inline constexpr const GPTIMER_Regs *TIMG1 = &TIMG1_INSTANCE;
inline constexpr const GPTIMER_Regs *TIMG2 = &TIMG2_INSTANCE;
inline constexpr const GPTIMER_Regs *TIMG4 = &TIMG4_INSTANCE;
inline constexpr const ADC12_Regs *ADC0 = &ADC0_INSTANCE;
inline constexpr const DMA_Regs *DMA = &DMA_INSTANCE;
inline constexpr const FLASHCTL_Regs *FLASHCTL = &FLASHCTL_INSTANCE;
inline constexpr const SYSCTL_Regs *SYSCTL = &SYSCTL_INSTANCE;
