#include "mcu/gpio_port.h"

#include <algorithm>

#include "mcu/ccp_pins.h"
#include "mcu/cpuss.h"
#include "mcu/unimplemented.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::gpio;
using mspm0::GPIOA_BASE;
using mspm0::IOMUX_BASE;
namespace iomux = mspm0::iomux;

void GpioPort::reset(Cycles now) {
    blocks_.reset();
    reset_registers();
    pincm_.fill(0);
    decode_pincm();
    // The pins as they settle at power-up, no edge and nothing on its way.
    synchroniser_.clear();
    if (before_change_) {
        before_change_(now);
    }
    levels_ = compute_levels();
    din_ = input_levels(levels_);
    update(now);
}

// What RSTCTL resets: the port's registers (the IOMUX cells are not the port's).
void GpioPort::reset_registers() {
    dout_ = doe_ = polarity15_0_ = polarity31_16_ = 0;
    blocks_.irq.reset();
    events_.reset();
}

void GpioPort::connect_events(EventFabric &fabric) {
    events_.connect(fabric, [this](uint32_t set, uint32_t clear, uint32_t toggle, Cycles now) {
        apply_subscribers(set, clear, toggle, now);
    });
}

// A subscriber's change of the output latch moves the pin as a store would;
// the pin's new level comes back to the input through the synchroniser (no
// instruction block to keep in order here), so a pin that toggles itself
// through the fabric does so a few cycles apart, never at one instant.
void GpioPort::apply_subscribers(uint32_t set, uint32_t clear, uint32_t toggle, Cycles now) {
    const uint32_t dout = ((dout_ | set) & ~clear) ^ toggle;
    if (dout == dout_ || !blocks_.power.powered(now)) {
        return;
    }
    dout_ = dout;
    ++changes_;
    update_pins<Cause::kOutside>(now);
}

void GpioPort::decode_pincm() {
    connected_ = pull_up_ = input_enabled_ = inverted_ = open_drain_ = ccp_pins_ = 0;
    for (int pin = 0; pin < 32; ++pin) {
        const uint32_t cm = pincm_[static_cast<size_t>(pin)];
        const uint32_t bit = 1u << pin;
        const uint32_t pf = cm & iomux::PINCM_PF_MASK;
        const bool pc = (cm & iomux::PINCM_PC) != 0;
        connected_ |= pc && pf == iomux::PINCM_PF_GPIO ? bit : 0u;
        const int channel = pc ? ccp_channel(pin, pf) : -1;
        pin_ccp_[static_cast<size_t>(pin)] = channel;
        ccp_pins_ |= channel >= 0 ? bit : 0u;
        pull_up_ |= (cm & iomux::PINCM_PIPU) != 0 ? bit : 0u;
        input_enabled_ |= (cm & iomux::PINCM_INENA) != 0 ? bit : 0u;
        inverted_ |= (cm & iomux::PINCM_INV) != 0 ? bit : 0u;
        open_drain_ |= (cm & iomux::PINCM_HIZ1) != 0 ? bit : 0u;
    }
    decode_ccp();
}

// The pins the timers drive, from the channels' state and the pins' functions.
void GpioPort::decode_ccp() {
    ccp_driven_ = ccp_high_ = 0;
    for (uint32_t pins = ccp_pins_; pins != 0; pins &= pins - 1) {
        const int pin = __builtin_ctz(pins);
        const int channel = pin_ccp_[static_cast<size_t>(pin)];
        ccp_driven_ |= ((ccp_drives_ >> channel) & 1u) << pin;
        ccp_high_ |= ((ccp_drives_ & ccp_levels_) >> channel & 1u) << pin;
    }
}

void GpioPort::set_ccp_output(int channel, bool drives, bool level, Cycles now) {
    const uint16_t bit = static_cast<uint16_t>(1u << channel);
    const uint16_t drives_mask = drives ? (ccp_drives_ | bit) : (ccp_drives_ & ~bit);
    const uint16_t levels = level ? (ccp_levels_ | bit) : (ccp_levels_ & ~bit);
    if (drives_mask == ccp_drives_ && levels == ccp_levels_) {
        return;
    }
    ccp_drives_ = drives_mask;
    ccp_levels_ = levels;
    decode_ccp();
    ++changes_;
    update_pins<Cause::kRegister>(now);
}

// Each CCP pin's synchronised edge goes to the timer whose channel it carries
// (CLK_OUT is an output only).
void GpioPort::pass_ccp_inputs(uint32_t rose, uint32_t fell, Cycles now) {
    for (uint32_t pins = (rose | fell) & ccp_pins_; pins != 0; pins &= pins - 1) {
        const int pin = __builtin_ctz(pins);
        const int channel = pin_ccp_[static_cast<size_t>(pin)];
        if (channel < kCcpChannels) {
            ccp_input_(channel, ((rose >> pin) & 1u) != 0, now);
        }
    }
}

// A high input that leaves a CCP channel falls for it; one that joins a
// channel already high rises for it (an input that rose as the cell changed
// was passed on by latch_edges).
void GpioPort::move_ccp_input(int pin, int old_channel, bool was_high, Cycles now) {
    if (old_channel >= 0 && was_high) {
        ccp_input_(old_channel, false, now);
    }
    if (pin_ccp(pin) >= 0 && was_high && ((din_ >> pin) & 1u) != 0) {
        ccp_input_(pin_ccp(pin), true, now);
    }
}

// A pin-control value asks for something the port does not model: a pin
// function other than GPIO, one of the pin's timer CCPs or its CLK_OUT, both
// pull resistors, or a bit with no field.
// Drive strength, hysteresis and the wake-up fields are kept: they change no
// level (the wake-up fields are read as SHUTDOWN begins, sysctl_shutdown.h;
// STOP and STANDBY wake on the port's interrupt as RUN does).
void GpioPort::check_pincm(uint32_t address, uint32_t value) {
    constexpr uint32_t kFields = iomux::PINCM_PF_MASK | iomux::PINCM_PC | iomux::PINCM_PIPD | iomux::PINCM_PIPU |
                                 iomux::PINCM_INENA | iomux::PINCM_HYSTEN | iomux::PINCM_DRV | iomux::PINCM_HIZ1 |
                                 iomux::PINCM_INV | iomux::PINCM_WUEN | iomux::PINCM_WCOMP;
    const uint32_t pf = value & iomux::PINCM_PF_MASK;
    const int pin = static_cast<int>((address - IOMUX_BASE - iomux::PINCM_OFFSET) / 4u);
    const bool other_function =
        (value & iomux::PINCM_PC) != 0 && pf != iomux::PINCM_PF_GPIO && ccp_channel(pin, pf) < 0;
    const bool both_pulls = (value & iomux::PINCM_PIPU) != 0 && (value & iomux::PINCM_PIPD) != 0;
    if ((value & ~kFields) != 0 || other_function || both_pulls) {
        report_unimplemented(address, true, value);
    }
}

bool GpioPort::owns_iomux(uint32_t address) const {
    return address >= IOMUX_BASE + iomux::PINCM_OFFSET && address < IOMUX_BASE + iomux::pincm_offset(iomux::PIN_COUNT);
}

uint32_t GpioPort::polarity(int pin) const {
    const uint32_t reg = pin < 16 ? polarity15_0_ : polarity31_16_;
    return (reg >> (2 * (pin % 16))) & 3u;
}

void GpioPort::hold_pins() {
    const uint32_t driven = driven_pins();
    hold_ = Hold{true, driven, (output_values() ^ inverted_) & driven, pull_up_};
}

void GpioPort::release_pins(Cycles now) {
    hold_.on = false;
    ++changes_;
    update_pins<Cause::kRegister>(now);
}

uint32_t GpioPort::wake_pins() const {
    uint32_t pins = 0;
    for (int pin = 0; pin < 32; ++pin) {
        pins |= (pincm_[static_cast<size_t>(pin)] & iomux::PINCM_WUEN) != 0 ? 1u << pin : 0u;
    }
    return pins;
}

uint32_t GpioPort::wake_levels() const {
    uint32_t levels = 0;
    for (int pin = 0; pin < 32; ++pin) {
        levels |= (pincm_[static_cast<size_t>(pin)] & iomux::PINCM_WCOMP) != 0 ? 1u << pin : 0u;
    }
    return levels;
}

// The pins' new levels, after the model whose input follows them has caught
// up, and their input on its way to DIN.
inline void GpioPort::settle_pins(Cycles now, Cause cause) {
    const uint32_t levels = compute_levels();
    if (levels != levels_ && before_change_) {
        before_change_(now);  // it moves no pin
    }
    levels_ = levels;
    sample(input_levels(levels_), now, cause);
}

inline void GpioPort::announce_levels(uint32_t old_levels, Cycles now) {
    if (levels_ != old_levels) {
        ++changes_;
        if (listener_) {
            listener_(now, old_levels, levels_);
        }
    }
}

// Recomputes the pins and the interrupt line after any change and passes the
// pins' input value on; the listener hears the pins at once.
void GpioPort::update(Cycles now, Cause cause) {
    const uint32_t old_levels = levels_;
    settle_pins(now, cause);
    update_interrupt_line();  // a mask, set or clear of the interrupt status
    announce_levels(old_levels, now);
}

// After a change of what drives the pins alone (the output latch or enable,
// a timer's CCP, the board, a fault, the IO lock): the interrupt status and
// mask the line follows are as before, and an edge the pins' new input
// latches drives the line itself (latch_edges).
template <GpioPort::Cause cause>
void GpioPort::update_pins(Cycles now) {
    const uint32_t old_levels = levels_;
    settle_pins(now, cause);
    announce_levels(old_levels, now);
}

// A change from outside (the board, a fault) enters the input synchroniser
// at `now` and reaches DIN and the edge detector kSyncCycles later; changes
// at one instant are one sample, so a pulse that ends at the instant it
// began is never seen. A change the port's own registers make (a pin
// control cell, an output read back) reaches DIN at once: the front ends
// give every access of an instruction block one instant, and a delay there
// would put the change after the block's later stores (a set-up's clear of
// the interrupt status), which on the chip come cycles after it.
void GpioPort::enter_synchroniser(uint32_t input, Cycles now, Cause cause) {
    uint32_t expected = din_;  // DIN once every sample on its way has arrived
    for (size_t i = 0; i < synchroniser_.size(); ++i) {
        const Sample &s = synchroniser_.at(i);
        expected = (expected & ~s.mask) | (s.input & s.mask);
    }
    const uint32_t changed = input ^ expected;
    if (changed == 0) {
        return;
    }
    if (cause == Cause::kRegister) {
        for (size_t i = 0; i < synchroniser_.size(); ++i) {
            Sample &s = synchroniser_.at(i);
            s.input = (s.input & ~changed) | (input & changed);  // no sample takes the pin back
        }
        latch_edges((din_ & ~changed) | (input & changed), now);
        return;
    }
    const Cycles at = now + kSyncCycles;
    if (!synchroniser_.empty() && synchroniser_.back().at == at) {
        Sample &last = synchroniser_.back();
        last.mask |= changed;
        last.input = (last.input & ~changed) | (input & changed);
    } else {
        if (synchroniser_.full()) {
            on_event(now);  // unreachable while the scheduler runs each sample on time
        }
        synchroniser_.push_back({at, changed, input & changed});
    }
    lower_bound();
}

void GpioPort::lower_bound() {
    if (earliest_ != nullptr) {
        *earliest_ = std::min(*earliest_, next_event());
    }
}

void GpioPort::on_event(Cycles now) {
    if (synchroniser_.empty() || events_.next_event() < synchroniser_.front().at) {
        events_.publish(now);
        return;
    }
    const Sample s = synchroniser_.front();
    synchroniser_.pop_front();
    latch_edges((din_ & ~s.mask) | (s.input & s.mask), now);
}

// DIN takes the synchronised value; the edges it makes latch as POLARITY selects.
void GpioPort::latch_edges(uint32_t input, Cycles now) {
    const uint32_t rose = input & ~din_;
    const uint32_t fell = din_ & ~input;
    din_ = input;
    if (((rose | fell) & ccp_pins_) != 0 && ccp_input_) {
        pass_ccp_inputs(rose, fell, now);
    }
    const uint32_t old_ris = blocks_.irq.ris();
    uint32_t edges = 0;
    for (uint32_t changed = rose | fell; changed != 0; changed &= changed - 1) {
        const int pin = __builtin_ctz(changed);
        const uint32_t pol = polarity(pin);
        const bool edge =
            (((rose >> pin) & 1u) && (pol & POLARITY_RISE)) || (((fell >> pin) & 1u) && (pol & POLARITY_FALL));
        if (edge) {
            blocks_.irq.raise(1u << pin);
            edges |= 1u << pin;
        }
    }
    update_interrupt_line(edges);
    if (edges != 0) {
        events_.edges(edges, now);
        lower_bound();  // a pulse to publish at this instant
    }
    if (blocks_.irq.ris() != old_ris || rose != 0 || fell != 0) {
        ++changes_;
    }
}

// `edges`: the pins whose edge was detected just now. Each one on an unmasked
// pin is an interrupt event for the group, even when its RIS bit was set.
void GpioPort::update_interrupt_line(uint32_t edges) {
    if (group_ != nullptr) {
        group_->port_a_pending(blocks_.irq.mis(), (edges & blocks_.irq.imask()) != 0);
    } else {
        nvic_.set_line(kIrq, blocks_.irq.mis() != 0);
    }
}

uint32_t GpioPort::read(uint32_t address, Cycles now) {
    if (owns_iomux(address)) {
        return pincm_[(address - IOMUX_BASE - iomux::PINCM_OFFSET) / 4u];
    }
    const uint32_t ris = blocks_.irq.ris();
    if (uint32_t value = 0; blocks_.read(address, value, now)) {
        // Only the interrupt status changes (an IIDX read): the pins stay as they are.
        changes_ += blocks_.irq.ris() != ris ? 1u : 0u;
        update_interrupt_line();
        return value;
    }
    switch (address - GPIOA_BASE) {
        case DOUT31_0:
            return dout_;
        case DOE31_0:
            return doe_;
        case DIN31_0:
            return din_;
        case POLARITY15_0:
            return polarity15_0_;
        case POLARITY31_16:
            return polarity31_16_;
        default:
            if (GpioEvents::holds(address - GPIOA_BASE)) {
                return events_.read(address);
            }
            report_unimplemented(address, false);
            return 0;
    }
}

void GpioPort::write_decoded(uint32_t address, uint32_t value, Cycles now) {
    if (owns_iomux(address)) {
        write_pincm(address, value, now);
        return;
    }
    const uint32_t offset = address - GPIOA_BASE;
    // A powered port's pin registers lie outside its power and interrupt blocks.
    if (drives_pins_only(offset) && blocks_.power.powered(now)) {
        write_pin_register(offset, value, now);
    } else {
        write_register(address, value, now);
    }
    if (observed_outputs_ != 0 && offset - DOUT31_0 <= DOUTTGL31_0 - DOUT31_0 && offset % 16u == 0) {
        tell_output_observers(offset == DOUT31_0 ? ~0u : value, now);
    }
}

void GpioPort::write_pincm(uint32_t address, uint32_t value, Cycles now) {
    const auto pin = static_cast<int>((address - IOMUX_BASE - iomux::PINCM_OFFSET) / 4u);
    uint32_t &cell = pincm_[static_cast<size_t>(pin)];
    check_pincm(address, value);
    changes_ += cell != value ? 1u : 0u;
    const int old_channel = pin_ccp(pin);
    const bool was_high = ((din_ >> pin) & 1u) != 0;
    cell = value;
    decode_pincm();
    update(now);
    if (pin_ccp(pin) != old_channel && ccp_input_) {
        move_ccp_input(pin, old_channel, was_high, now);
    }
}

// DOUT and DOE with their set, clear and toggle registers.
bool GpioPort::drives_pins_only(uint32_t offset) {
    return offset - DOUT31_0 <= DOECLR31_0 - DOUT31_0 && offset % 16u == 0;
}

void GpioPort::write_pin_register(uint32_t offset, uint32_t value, Cycles now) {
    const uint32_t dout = dout_, doe = doe_;
    switch (offset) {
        case DOUT31_0:
            dout_ = value;
            break;
        case DOUTSET31_0:
            dout_ |= value;
            break;
        case DOUTCLR31_0:
            dout_ &= ~value;
            break;
        case DOUTTGL31_0:
            dout_ ^= value;
            break;
        case DOE31_0:
            doe_ = value;
            break;
        case DOESET31_0:
            doe_ |= value;
            break;
        default:  // DOECLR31_0
            doe_ &= ~value;
            break;
    }
    if (dout != dout_ || doe != doe_) {
        ++changes_;
        update_pins<Cause::kRegister>(now);
    }
}

void GpioPort::write_register(uint32_t address, uint32_t value, Cycles now) {
    // Compared field by field: an array copy compared as a whole stalls on
    // store forwarding at every port write.
    const uint32_t dout = dout_, doe = doe_, polarity15_0 = polarity15_0_, polarity31_16 = polarity31_16_;
    const uint32_t imask = blocks_.irq.imask(), ris = blocks_.irq.ris();
    // The line follows from update() below, when a register changed.
    if (!blocks_.write(address, value, now, [this] { reset_registers(); })) {
        write_data(address - GPIOA_BASE, address, value);
    }
    const bool changed = dout != dout_ || doe != doe_ || polarity15_0 != polarity15_0_ ||
                         polarity31_16 != polarity31_16_ || imask != blocks_.irq.imask() || ris != blocks_.irq.ris();
    // Every change of what the pins depend on goes through update(), so after
    // a write that changes no register the pins, the edge flags and the lines
    // it drives (the group's copy of MIS included) are as update() left them.
    if (changed) {
        ++changes_;
        update(now);
    }
}

// `pins`: the pins a store to an output data register addresses.
void GpioPort::tell_output_observers(uint32_t pins, Cycles now) {
    if ((pins & observed_outputs_) == 0) {
        return;  // the LEDs' stores, while an observer watches the data line
    }
    for (const WatchedOutputs &watched : output_observers_) {
        if ((pins & watched.pins) != 0) {
            watched.observer(now, pins);
        }
    }
}

// The port's registers other than its pins' (write_pin_register).
void GpioPort::write_data(uint32_t offset, uint32_t address, uint32_t value) {
    switch (offset) {
        case POLARITY15_0:
            polarity15_0_ = value;
            break;
        case POLARITY31_16:
            polarity31_16_ = value;
            break;
        default:
            if (GpioEvents::holds(offset)) {
                events_.write(address, value);
                break;
            }
            report_unimplemented(address, true, value);
            break;
    }
}

void GpioPort::set_external(int pin, Drive drive, Cycles now) {
    external_[static_cast<size_t>(pin)] = drive;
    ++changes_;
    const uint32_t bit = 1u << pin;
    external_any_ = drive == Drive::kNone ? external_any_ & ~bit : external_any_ | bit;
    external_high_ = drive == Drive::kHigh ? external_high_ | bit : external_high_ & ~bit;
    update_pins<Cause::kOutside>(now);
}

void GpioPort::set_stuck(int pin, Drive level, Cycles now) {
    ++changes_;
    const uint32_t bit = 1u << pin;
    stuck_any_ = level == Drive::kNone ? stuck_any_ & ~bit : stuck_any_ | bit;
    stuck_high_ = level == Drive::kHigh ? stuck_high_ | bit : stuck_high_ & ~bit;
    update_pins<Cause::kOutside>(now);
}

}  // namespace vboard
