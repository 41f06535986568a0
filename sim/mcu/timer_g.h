// General-purpose timer TIMG0 in periodic up-count mode: the counter runs from
// 0 to LOAD on the bus clock and raises the load event (RIS.L) on reaching
// LOAD. The event stays set, and the timer's interrupt line stays high, until
// software acknowledges it by reading IIDX or writing ICLR: a handler that
// does neither is entered again at once.
#pragma once
#include <cstdint>

#include "mcu/event_source.h"
#include "mcu/nvic.h"
#include "mcu/peripheral_blocks.h"

namespace vboard {

class TimerG final : public EventSource {
public:
    static constexpr int kIrq = 16;

    explicit TimerG(Nvic &nvic) : nvic_(nvic) {}
    void reset();

    bool owns(uint32_t address) const;
    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now);

    Cycles next_event() const override { return next_load_; }
    void on_event(Cycles now) override;

    bool running() const;
    uint32_t count(Cycles now) const;

private:
    Cycles cycles_per_count() const;
    void set_count(uint32_t value, Cycles now);
    void update_line();
    void reset_registers();

    Nvic &nvic_;
    uint32_t clksel_ = 0;
    uint32_t clkdiv_ = 0;
    uint32_t cps_ = 0;
    uint32_t cclkctl_ = 0;
    uint32_t ctrctl_ = 0;
    uint32_t load_ = 0;
    uint32_t cc0_ = 0;
    uint32_t ccctl0_ = 0;
    // Every interrupt source is kept: software may set and clear any of them.
    PeripheralBlocks blocks_{mspm0::TIMG0_BASE, ~0u};
    uint32_t count_at_epoch_ = 0;  // counter value at epoch_
    Cycles epoch_ = 0;
    Cycles next_load_ = kNever;
};

}  // namespace vboard
