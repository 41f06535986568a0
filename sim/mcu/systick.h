// SysTick timer of the Cortex-M0+: a 24-bit down-counter on the processor clock
// that pends the SysTick exception each time it wraps. The processor clock
// stops in the deep-sleep modes (STOP, STANDBY): the count holds through them.
#pragma once
#include <cstdint>

#include "mcu/event_source.h"
#include "mcu/nvic.h"

namespace vboard {

class SysTick final : public EventSource {
public:
    explicit SysTick(Nvic &nvic) : nvic_(nvic) {}
    void reset();

    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now);

    Cycles next_event() const override { return next_wrap_; }
    void on_event(Cycles now) override;
    // The processor clock stops at `now` (a deep sleep) and runs again.
    void hold(Cycles now);
    void resume(Cycles now);

private:
    Cycles period() const { return static_cast<Cycles>(reload_) + 1u; }
    void restart(Cycles now);

    Nvic &nvic_;
    uint32_t csr_ = 0;
    uint32_t reload_ = 0;
    Cycles next_wrap_ = kNever;
    bool held_ = false;
    Cycles held_left_ = 0;  // while held: the cycles to the next wrap
};

}  // namespace vboard
