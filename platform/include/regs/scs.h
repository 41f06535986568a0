// Cortex-M0+ system control space: SysTick, NVIC and SCB (absolute addresses).
#pragma once
#include <cstdint>

namespace mspm0::scs {

inline constexpr uint32_t SYST_CSR = 0xE000E010u;
inline constexpr uint32_t SYST_CSR_ENABLE = 1u << 0;
inline constexpr uint32_t SYST_CSR_TICKINT = 1u << 1;
inline constexpr uint32_t SYST_CSR_CLKSOURCE = 1u << 2;  // 1 = CPU clock, the only setting used
inline constexpr uint32_t SYST_CSR_COUNTFLAG = 1u << 16;
inline constexpr uint32_t SYST_RVR = 0xE000E014u;
inline constexpr uint32_t SYST_RVR_RELOAD_MASK = 0x00FFFFFFu;
inline constexpr uint32_t SYST_CVR = 0xE000E018u;

inline constexpr uint32_t NVIC_ISER = 0xE000E100u;
inline constexpr uint32_t NVIC_ICER = 0xE000E180u;
inline constexpr uint32_t NVIC_ISPR = 0xE000E200u;
inline constexpr uint32_t NVIC_ICPR = 0xE000E280u;
inline constexpr uint32_t NVIC_IPR0 = 0xE000E400u;  // IPR0..IPR7, one byte per IRQ

inline constexpr uint32_t SCB_ICSR = 0xE000ED04u;
inline constexpr uint32_t SCB_VTOR = 0xE000ED08u;
inline constexpr uint32_t SCB_AIRCR = 0xE000ED0Cu;
inline constexpr uint32_t SCB_SCR = 0xE000ED10u;
inline constexpr uint32_t SCB_SCR_SLEEPONEXIT = 1u << 1;  // sleep on the return to thread mode
inline constexpr uint32_t SCB_SCR_SLEEPDEEP = 1u << 2;    // a sleep enters the deep-sleep mode
inline constexpr uint32_t SCB_SCR_SEVONPEND = 1u << 4;    // an exception becoming pending is a WFE wake-up event
inline constexpr uint32_t SCB_SHPR2 = 0xE000ED1Cu;        // SVCall priority in 31:24
inline constexpr uint32_t SCB_SHPR3 = 0xE000ED20u;        // PendSV 23:16, SysTick 31:24

inline constexpr uint32_t PRIO_BITS = 2u;  // four levels, in bits 7:6 of each byte

}  // namespace mspm0::scs
