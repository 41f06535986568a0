/*
 * Joins the flash, the fixed analog inputs, the MCU and the instruction emulator, and hands each
 * port change to the listeners in the order they were added. The handler for refused accesses is
 * shared beyond this object: the constructor replaces it and the destructor puts the former one
 * back, so boards whose lifetimes overlap must be destroyed in reverse order of construction.
 */
#include "board/bare_board.h"

#include <utility>

#include "mcu/refusal_text.h"

namespace vboard {

BareBoard::BareBoard(const std::string &image_path)
    : mcu_(flash_, analog_), cpu_(std::make_unique<EmulatedCpu>(mcu_, image_path)) {
    cpu_->set_bkpt_stops(true);
    previous_handler_ = set_unimplemented_handler([this](const UnimplementedAccess &access) { unimplemented(access); });
    mcu_.gpio().set_listener([this](Cycles t, uint32_t old_levels, uint32_t new_levels) {
        for (const auto &listener : listeners_) {
            listener(t, old_levels, new_levels);
        }
    });
}

BareBoard::~BareBoard() { set_unimplemented_handler(std::move(previous_handler_)); }

void BareBoard::unimplemented(const UnimplementedAccess &access) {
    if (cpu_->halted()) {
        return;  // the first one is the one named
    }
    cpu_->halt_with("halted: " + refusal_text(access));
}

void BareBoard::clock(int pin, Cycles first, Cycles period, uint32_t periods) {
    mcu_.stimuli().schedule_clock(first, period, periods, [this, pin](Cycles t, uint32_t edge) {
        // Even edges start the high half, odd ones the low half.
        mcu_.gpio().set_external(pin, edge % 2 == 0 ? Drive::kHigh : Drive::kLow, t);
    });
}

void BareBoard::set_analog(uint32_t channel, uint16_t code) {
    mcu_.adc().sync(now());  // the conversions so far saw the old code
    analog_.set_code(channel, code);
}

}  // namespace vboard
