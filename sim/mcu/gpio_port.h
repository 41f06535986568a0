// GPIO port A with its IOMUX pin-control cells: output latch and enables
// (DOUT and its set, clear and toggle registers), the pins' electrical levels
// (own drive, open drain, the board's drive, pull resistors), inversion,
// input buffers, edge detection of either or both polarities and the port's
// interrupt to the NVIC. A pin whose cell selects a timer's capture/compare
// function (ccp_pins.h) carries that CCP: driven by the timer while it makes
// the CCP an output, its synchronised input passed to the timer. One that
// selects SYSCTL's CLK_OUT carries that clock (one more output channel). The
// port's publishers and subscribers on the event fabric are in gpio_events.h.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "mcu/event_fabric.h"
#include "mcu/event_source.h"
#include "mcu/gpio_events.h"
#include "mcu/nvic.h"
#include "mcu/peripheral_blocks.h"
#include "mcu/sim_time.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"

namespace vboard {

class Cpuss;

// What the board does to a pin from outside.
enum class Drive : uint8_t { kNone, kLow, kHigh };

class GpioPort final : public EventSource {
public:
    // The input synchroniser: pins are sampled at ULPCLK (the CPU clock here)
    // through two flip-flops before DIN and the edge detector see them. The
    // vendor leaves one cycle of uncertainty (where in a ULPCLK period the pin
    // changes); the model takes the later reading, so DIN and an edge's
    // interrupt status change 3 cycles after a pin the board moves (what the
    // port's own registers do reaches DIN at once: sample() says why).
    static constexpr Cycles kSyncCycles = 3;

    static constexpr int kIrq = 1;  // interrupt group 1
    using LevelListener = std::function<void(Cycles now, uint32_t old_levels, uint32_t new_levels)>;

    explicit GpioPort(Nvic &nvic) : nvic_(nvic) {}
    void reset(Cycles now);

    bool owns_port(uint32_t address) const {
        return address >= mspm0::GPIOA_BASE && address < mspm0::GPIOA_BASE + 0x2000u;
    }
    bool owns_iomux(uint32_t address) const;
    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now) {
        // A set or clear of latch bits already so, on pins no observer
        // watches, changes nothing: the LEDs' stores while a loop polls.
        const uint32_t offset = address - mspm0::GPIOA_BASE;
        if ((offset == mspm0::gpio::DOUTSET31_0 && (dout_ | value) == dout_) ||
            (offset == mspm0::gpio::DOUTCLR31_0 && (dout_ & ~value) == dout_)) {
            if ((value & observed_outputs_) == 0 && blocks_.power.powered(now)) {
                return;
            }
        }
        write_decoded(address, value, now);
    }

    // The board's side of a pin.
    void set_external(int pin, Drive drive, Cycles now);
    Drive external(int pin) const { return external_[static_cast<size_t>(pin)]; }
    // Forces a pin's level whatever drives it (a stuck-at fault); kNone lifts it.
    void set_stuck(int pin, Drive level, Cycles now);

    Drive stuck(int pin) const {
        const uint32_t bit = 1u << pin;
        return (stuck_any_ & bit) == 0 ? Drive::kNone : ((stuck_high_ & bit) != 0 ? Drive::kHigh : Drive::kLow);
    }

    Cycles next_event() const override {
        const Cycles sample = synchroniser_.empty() ? kNever : synchroniser_.front().at;
        return std::min(sample, events_.next_event());
    }
    void on_event(Cycles now) override;
    // The scheduler's bound, lowered whenever a pin's new value enters the
    // synchroniser (a board drive, a port store, a pin-control change).
    void lower_on_schedule(Cycles *earliest) { earliest_ = earliest; }

    uint32_t levels() const { return levels_; }
    bool level(int pin) const { return (levels_ >> pin) & 1u; }
    uint32_t output_latch() const { return dout_; }
    uint32_t output_enable() const { return doe_; }
    uint32_t driven_pins() const;  // pins whose level the MCU drives
    uint32_t pincm(int pin) const { return pincm_[static_cast<size_t>(pin)]; }
    uint32_t interrupt_status() const { return blocks_.irq.ris(); }
    uint32_t interrupt_mask() const { return blocks_.irq.imask(); }
    uint32_t polarity(int pin) const;

    void set_listener(LevelListener listener) { listener_ = std::move(listener); }
    // Hands the listener back; the port then has none.
    LevelListener take_listener() { return std::exchange(listener_, LevelListener{}); }
    // Called before any pin's level changes, with the time: a model whose
    // input follows the levels catches up first.
    void before_level_change(std::function<void(Cycles now)> hook) { before_change_ = std::move(hook); }
    // A timer's CCP output (ccp_pins.h numbers the channels): whether the
    // timer drives it and at which level, on every pin muxed to it.
    void set_ccp_output(int channel, bool drives, bool level, Cycles now);
    // The synchronised input level of a CCP channel's pins changed.
    using CcpInputListener = std::function<void(int channel, bool level, Cycles now)>;
    void set_ccp_input_listener(CcpInputListener listener) { ccp_input_ = std::move(listener); }
    int pin_ccp(int pin) const { return pin_ccp_[static_cast<size_t>(pin)]; }
    // Every store to an output data register (DOUT, DOUTSET, DOUTCLR,
    // DOUTTGL) that addresses one of `pins`, with the pins it addresses,
    // whether or not a level changes: observers learn when the firmware served
    // a pin, not only when it moved. (A store to DOUT addresses every pin.)
    using OutputObserver = std::function<void(Cycles now, uint32_t pins)>;
    void add_output_observer(uint32_t pins, OutputObserver observer) {
        output_observers_.push_back({pins, std::move(observer)});
        observed_outputs_ |= pins;
    }
    // Counts every change of the port's state (a register, a pin, an edge
    // flag): equal counts at two moments mean nothing about the port changed.
    uint64_t changes() const { return changes_; }
    // The port's interrupt goes through interrupt group 1 of the CPUSS; without
    // one it drives the NVIC line itself.
    void set_group(Cpuss *group) { group_ = group; }
    // Joins the event fabric: the port's edges publish into it, its
    // subscribers act on the output latch.
    void connect_events(EventFabric &fabric);

    // SHUTDOWN's IO lock: from hold_pins() on, every pin keeps the drive,
    // level and pull it has now, whatever the port's registers and cells
    // become, until release_pins(). The lock lies outside the port: the port's
    // reset keeps it; only drop_hold() (a power-on reset) ends it unannounced.
    void hold_pins();
    void release_pins(Cycles now);
    void drop_hold() { hold_.on = false; }
    bool pins_held() const { return hold_.on; }
    // The pins whose cells enable a wake-up (WUEN), and their WCOMP levels.
    uint32_t wake_pins() const;
    uint32_t wake_levels() const;

private:
    void write_decoded(uint32_t address, uint32_t value, Cycles now);
    void write_pincm(uint32_t address, uint32_t value, Cycles now);
    static bool drives_pins_only(uint32_t offset);
    void write_pin_register(uint32_t offset, uint32_t value, Cycles now);
    void write_register(uint32_t address, uint32_t value, Cycles now);
    void tell_output_observers(uint32_t pins, Cycles now);
    void write_data(uint32_t offset, uint32_t address, uint32_t value);
    uint32_t compute_levels() const;
    uint32_t input_levels(uint32_t levels) const;
    void decode_pincm();
    static void check_pincm(uint32_t address, uint32_t value);
    void decode_ccp();
    void pass_ccp_inputs(uint32_t rose, uint32_t fell, Cycles now);
    void move_ccp_input(int pin, int old_channel, bool was_high, Cycles now);
    uint32_t output_values() const { return (dout_ & connected_) | ccp_high_; }
    // What moved a pin: the board or a fault from outside, or the port's own registers.
    enum class Cause : uint8_t { kOutside, kRegister };
    void update(Cycles now, Cause cause = Cause::kRegister);
    template <Cause cause>
    void update_pins(Cycles now);
    void settle_pins(Cycles now, Cause cause);
    void announce_levels(uint32_t old_levels, Cycles now);
    // The input's way to DIN (enter_synchroniser); with nothing on its way,
    // an input DIN already holds changes nothing.
    void sample(uint32_t input, Cycles now, Cause cause) {
        if (!synchroniser_.empty() || input != din_) {
            enter_synchroniser(input, now, cause);
        }
    }
    void enter_synchroniser(uint32_t input, Cycles now, Cause cause);
    void latch_edges(uint32_t input, Cycles now);
    void lower_bound();
    void update_interrupt_line(uint32_t edges = 0);
    void apply_subscribers(uint32_t set, uint32_t clear, uint32_t toggle, Cycles now);
    void reset_registers();

    Nvic &nvic_;
    Cpuss *group_ = nullptr;
    LevelListener listener_;
    std::function<void(Cycles now)> before_change_;
    CcpInputListener ccp_input_;
    struct WatchedOutputs {
        uint32_t pins;
        OutputObserver observer;
    };
    std::vector<WatchedOutputs> output_observers_;
    uint32_t observed_outputs_ = 0;  // the pins of every observer
    uint32_t dout_ = 0;
    uint32_t doe_ = 0;
    uint32_t polarity15_0_ = 0;
    uint32_t polarity31_16_ = 0;
    PeripheralBlocks blocks_{mspm0::GPIOA_BASE, ~0u};  // one interrupt source per pin
    GpioEvents events_;
    uint32_t levels_ = 0;
    uint32_t din_ = 0;  // the synchroniser's output
    // The input values on their way through the synchroniser, oldest first:
    // one a cycle at most, so never more than kSyncCycles of them.
    struct Sample {
        Cycles at;      // when it reaches DIN
        uint32_t mask;  // the pins it changes
        uint32_t input;
    };
    class SampleQueue {
    public:
        bool empty() const { return count_ == 0; }
        size_t size() const { return count_; }
        Sample &at(size_t i) { return ring_[(head_ + i) % kSize]; }
        const Sample &front() const { return ring_[head_]; }
        Sample &back() { return ring_[(head_ + count_ - 1) % kSize]; }
        void push_back(const Sample &s) {
            ring_[(head_ + count_) % kSize] = s;
            ++count_;
        }
        void pop_front() {
            head_ = (head_ + 1) % kSize;
            --count_;
        }
        void pop_back() { --count_; }
        void clear() { head_ = count_ = 0; }
        bool full() const { return count_ == kSize; }

    private:
        static constexpr size_t kSize = 4;
        std::array<Sample, kSize> ring_{};
        size_t head_ = 0;
        size_t count_ = 0;
    };
    SampleQueue synchroniser_;
    Cycles *earliest_ = nullptr;
    std::array<uint32_t, 32> pincm_{};
    std::array<Drive, 32> external_{};
    // Bit masks over the 32 pins, kept in step with the arrays above.
    uint32_t connected_ = 0;         // PINCM: GPIO function with the output path connected
    std::array<int, 32> pin_ccp_{};  // the CCP channel a pin carries, or -1
    uint32_t ccp_pins_ = 0;          // pins muxed to a CCP
    uint16_t ccp_drives_ = 0;        // by channel: the timer (or SYSCTL's CLK_OUT) drives it
    uint16_t ccp_levels_ = 0;        // by channel: the level it drives
    uint32_t ccp_driven_ = 0;        // pins a timer drives
    uint32_t ccp_high_ = 0;          // pins a timer drives high
    uint32_t pull_up_ = 0;
    uint32_t input_enabled_ = 0;
    uint32_t inverted_ = 0;    // INV: the output and the input inverted
    uint32_t open_drain_ = 0;  // HIZ1: a high output left undriven
    uint32_t external_high_ = 0;
    uint32_t external_any_ = 0;
    uint32_t stuck_high_ = 0;
    uint32_t stuck_any_ = 0;
    uint64_t changes_ = 0;
    // What hold_pins() took: the pins driven, their levels, the pulled-up ones.
    struct Hold {
        bool on = false;
        uint32_t driven = 0;
        uint32_t high = 0;
        uint32_t pull_up = 0;
    };
    Hold hold_;
};

// The pins' output values after inversion; an open-drain pin drives only its lows.
inline uint32_t GpioPort::driven_pins() const {
    return ((connected_ & doe_) | ccp_driven_) & ~(open_drain_ & (output_values() ^ inverted_));
}

// A stuck pin is stuck; otherwise the MCU's own drive wins over the board's;
// an undriven pin follows its pull resistor and reads low without one.
// Held pins (SHUTDOWN's IO lock) keep their drive and pull.
inline uint32_t GpioPort::compute_levels() const {
    const uint32_t driven = hold_.on ? hold_.driven : driven_pins();
    const uint32_t high = hold_.on ? hold_.high : output_values() ^ inverted_;
    const uint32_t undriven_level = external_high_ | (~external_any_ & (hold_.on ? hold_.pull_up : pull_up_));
    const uint32_t level = (driven & high) | (~driven & undriven_level);
    return (stuck_any_ & stuck_high_) | (~stuck_any_ & level);
}

inline uint32_t GpioPort::input_levels(uint32_t levels) const { return (levels ^ inverted_) & input_enabled_; }

}  // namespace vboard
