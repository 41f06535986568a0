// TIMG0 as the small test programs set it up: periodic up-count from LOAD,
// a load event every kTimerPeriod cycles, its interrupt enabled in the NVIC.
// The same stores for a hand-assembled image and for a body on the host build.
#pragma once
#include <cstdint>

#include "cpu/host_cpu.h"
#include "mcu/gprcm_block.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/timer.h"
#include "support/thumb_program.h"

namespace vboard::testing {

inline constexpr uint32_t kTimerBase = mspm0::TIMG0_BASE;
inline constexpr uint32_t kTimerIrqBit = 1u << 16;
inline constexpr int kTimerException = 16 + 16;
inline constexpr uint32_t kTimerLoad = 999;
inline constexpr uint64_t kTimerPeriod = kTimerLoad + 1;

struct Store {
    uint32_t address;
    uint32_t value;
};
// Power first; the other registers answer once the power-up delay has passed.
inline constexpr Store kTimerPowerOn = {kTimerBase + mspm0::gprcm::PWREN,
                                        mspm0::gprcm::PWREN_KEY | mspm0::gprcm::PWREN_ENABLE};
inline constexpr Store kTimerSetUp[] = {
    {kTimerBase + mspm0::timer::CLKSEL, mspm0::timer::CLKSEL_BUSCLK_SEL},
    {kTimerBase + mspm0::timer::CCLKCTL, mspm0::timer::CCLKCTL_CLKEN},
    {kTimerBase + mspm0::timer::LOAD, kTimerLoad},
    {kTimerBase + mspm0::timer::IMASK, mspm0::timer::INT_L},
    {mspm0::scs::NVIC_ISER, kTimerIrqBit},
};
// Enabling with CVAE = 0 starts the count at LOAD: the first load event is
// due at the instant of this store.
inline constexpr Store kTimerStart = {kTimerBase + mspm0::timer::CTRCTL, mspm0::timer::CTRCTL_EN |
                                                                             1u << mspm0::timer::CTRCTL_REPEAT_SHIFT |
                                                                             mspm0::timer::CTRCTL_CM_UP};

// Stores `value` at `address` through r1 and r2.
inline void emit_store(ThumbProgram &p, const Store &s) {
    p.load(1, s.address);
    p.load(2, s.value);
    p.str(2, 1, 0);
}

inline void emit_timer_set_up(ThumbProgram &p) {
    emit_store(p, kTimerPowerOn);
    // A loop, as TI's delay is: the emulator stamps every access of a
    // straight run of code at the run's end, so the stores after the delay
    // must be in a run of their own.
    p.movs(0, static_cast<uint8_t>(GprcmBlock::kPowerUpDelay));
    const uint32_t spin = p.here();
    p.subs(0, 1);
    p.bne(spin);
    for (const Store &s : kTimerSetUp) {
        emit_store(p, s);
    }
}

// A handler that acknowledges the load event (IIDX read) and returns.
inline uint32_t emit_timer_handler(ThumbProgram &p) {
    const uint32_t handler = p.here();
    p.load(1, kTimerBase + mspm0::timer::IIDX);
    p.ldr(0, 1, 0);
    p.bx_lr();
    p.vector(kTimerException, handler);
    return handler;
}

inline void start_timer_on(HostCpu &cpu) {
    cpu.write32(kTimerPowerOn.address, kTimerPowerOn.value);
    cpu.delay_cycles(GprcmBlock::kPowerUpDelay);
    for (const Store &s : kTimerSetUp) {
        cpu.write32(s.address, s.value);
    }
    cpu.write32(kTimerStart.address, kTimerStart.value);
}

}  // namespace vboard::testing
