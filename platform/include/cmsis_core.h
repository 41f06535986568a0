// The subset of CMSIS-Core for the Cortex-M0+ that the firmware uses.
#pragma once
#include <cstdint>

#include "device.h"
#include "hw_access.h"
#include "regs/scs.h"

inline void __WFI(void) { hw_wfi(); }
inline void __NOP(void) { hw_nop(); }
inline void __disable_irq(void) { hw_irq_disable(); }
inline void __enable_irq(void) { hw_irq_enable(); }
inline uint32_t __get_PRIMASK(void) { return hw_primask(); }

inline void NVIC_EnableIRQ(IRQn_Type irq) {
    if (irq >= 0) {
        hw_write32(mspm0::scs::NVIC_ISER, 1u << static_cast<uint32_t>(irq));
    }
}

inline void NVIC_DisableIRQ(IRQn_Type irq) {
    if (irq >= 0) {
        hw_write32(mspm0::scs::NVIC_ICER, 1u << static_cast<uint32_t>(irq));
    }
}

// Forgets a pending interrupt whose cause the caller has already taken at the
// peripheral; a line still asserted pends it again.
inline void NVIC_ClearPendingIRQ(IRQn_Type irq) {
    if (irq >= 0) {
        hw_write32(mspm0::scs::NVIC_ICPR, 1u << static_cast<uint32_t>(irq));
    }
}

// Priority 0..3 goes to bits 7:6 of the source's priority byte. Interrupts use
// NVIC_IPRn; the system handlers SVCall, PendSV and SysTick use SHPR2/SHPR3.
inline void NVIC_SetPriority(IRQn_Type irq, uint32_t priority) {
    const uint32_t byte_value = (priority << (8u - mspm0::scs::PRIO_BITS)) & 0xFFu;
    uint32_t priority_reg = 0;
    uint32_t shift = 0;
    if (irq >= 0) {
        const uint32_t n = static_cast<uint32_t>(irq);
        priority_reg = mspm0::scs::NVIC_IPR0 + 4u * (n / 4u);
        shift = 8u * (n % 4u);
    } else {
        // System handler number 4..15; SHPR2 holds 8..11, SHPR3 holds 12..15.
        const uint32_t handler = static_cast<uint32_t>(irq + 16);
        priority_reg = handler >= 12u ? mspm0::scs::SCB_SHPR3 : mspm0::scs::SCB_SHPR2;
        shift = 8u * (handler % 4u);
    }
    hw_update_field32(priority_reg, 0xFFu << shift, byte_value << shift);
}

// Starts SysTick on the processor clock with its interrupt; 0 on success, 1
// (and nothing changed) when ticks - 1 does not fit the 24-bit reload value.
inline uint32_t SysTick_Config(uint32_t ticks) {
    using namespace mspm0::scs;
    if (ticks == 0u || ticks - 1u > SYST_RVR_RELOAD_MASK) {
        return 1u;
    }
    hw_write32(SYST_RVR, ticks - 1u);
    NVIC_SetPriority(SysTick_IRQn, (1u << PRIO_BITS) - 1u);
    hw_write32(SYST_CVR, 0u);
    hw_write32(SYST_CSR, SYST_CSR_CLKSOURCE | SYST_CSR_TICKINT | SYST_CSR_ENABLE);
    return 0u;
}
