// The virtual MSPM0L1306: its peripheral models behind one register bus, the
// interrupt controller, and the scheduler that moves simulated time.
//
// Front ends (the host build of the firmware, an instruction emulator) reach
// the MCU only through `read32`/`write32` at bus addresses and through
// `advance_to`; the models never see firmware code. Time moves only when a
// front end advances it: the scheduler then runs every model event and board
// stimulus due on the way, in time order.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "mcu/adc12.h"
#include "mcu/bus.h"
#include "mcu/cpuss.h"
#include "mcu/dma.h"
#include "mcu/event_queue.h"
#include "mcu/flash_ctl.h"
#include "mcu/gpio_port.h"
#include "mcu/nvic.h"
#include "mcu/systick.h"
#include "mcu/timer_g.h"

namespace vboard {

// The SRAM as a DMA master writes it; supplied by the front end.
class RamPort {
public:
    virtual uint32_t ram_read(uint32_t address, unsigned bytes) = 0;
    virtual void ram_write(uint32_t address, uint32_t value, unsigned bytes) = 0;
    // The RAM from `address` to `address + bytes` as host memory, or null.
    virtual uint8_t *ram_span(uint32_t /*address*/, uint32_t /*bytes*/) { return nullptr; }

protected:
    ~RamPort() = default;
};

class Mcu final : public Bus {
public:
    using AccessListener = std::function<void(Cycles now, uint32_t address, uint32_t value, bool is_write)>;

    Mcu(MainFlash &flash, AnalogInput &analog);

    // Power-on reset of every model; the flash array keeps its contents.
    void reset();
    void power_cut();

    uint32_t read32(uint32_t address);
    void write32(uint32_t address, uint32_t value) {
        // A port access changes no source's next event: the cache stays.
        if (!access_listener_ && gpio_.owns_port(address)) {
            adc_.sync(now_);  // conversions so far saw the old address lines
            gpio_.write(address, value, now_);
            return;  // the firmware's most frequent store: kept inline
        }
        write32_decoded(address, value);
    }

    Cycles now() const { return now_; }
    // Runs every event due up to `t`, then sets the time to `t`. Nothing due
    // is the answer at nearly every platform call: that check stays inline.
    void advance_to(Cycles t) {
        if (t < next_due_) {
            now_ = std::max(now_, t);
            adc_.sync(now_);
            return;
        }
        run_events_to(t);
    }
    // No later than next_event(), and equal to it right after the scheduler
    // has looked: for a caller to whom an early answer costs only a second look.
    Cycles next_event_bound() const { return next_due_; }
    Cycles next_event() const {
        return std::min(std::min(std::min(systick_.next_event(), timer_.next_event()), adc_.next_event()),
                        std::min(flash_.next_event(), stimuli_.next_event()));
    }

    void set_ram(RamPort *ram) { ram_ = ram; }
    void set_access_listener(AccessListener listener) { access_listener_ = std::move(listener); }
    bool has_access_listener() const { return static_cast<bool>(access_listener_); }

    // For a front end that skips repeating firmware passes. Counts the model
    // events and stimuli run so far: equal counts mean none ran in between.
    uint64_t events_run() const { return events_run_; }
    // True for an address whose accesses the fast-forward of repeating passes
    // can account for: the model keeps no time of its own behind it and counts
    // its changes (the GPIO port and its pin control).
    bool repeatable(uint32_t address) const { return gpio_.owns_port(address) || gpio_.owns_iomux(address); }
    // True when the conversions still to come leave memory as it is: the ADC
    // moves nothing by DMA, or moves a steady code into a block already full of it.
    bool conversions_change_no_memory();
    // Latched by an access to an address no model answers; the CPU takes a HardFault.
    bool take_bus_fault() {
        if (!bus_fault_) {
            return false;  // asked after every platform call: no store when nothing is latched
        }
        bus_fault_ = false;
        return true;
    }
    uint32_t bus_fault_address() const { return bus_fault_address_; }
    // Non-empty once events kept falling due at one instant without end (a
    // source rescheduling itself at the time it runs): time could never move
    // again, so the scheduler runs no more events and the CPU halts with this.
    const std::string &stall() const { return stall_; }

    Nvic &nvic() { return nvic_; }
    GpioPort &gpio() { return gpio_; }
    const GpioPort &gpio() const { return gpio_; }
    TimerG &timer() { return timer_; }
    SysTick &systick() { return systick_; }
    Adc12 &adc() { return adc_; }
    Dma &dma() { return dma_; }
    FlashCtl &flash() { return flash_; }
    Cpuss &cpuss() { return cpuss_; }
    EventQueue &stimuli() { return stimuli_; }

    uint32_t bus_read(uint32_t address, unsigned bytes) override;
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override;
    uint8_t *bus_span(uint32_t address, uint32_t bytes) override;

private:
    void run_events_to(Cycles t);
    uint32_t read32_peripheral(uint32_t address);
    void lower_next_due(Cycles at) { next_due_ = std::min(next_due_, at); }
    void write32_decoded(uint32_t address, uint32_t value);
    bool is_ram(uint32_t address) const;
    bool owns_sysctl(uint32_t address) const;
    uint32_t *sysctl_register(uint32_t address, bool is_write, uint32_t value);

    Nvic nvic_;
    Cpuss cpuss_;
    SysTick systick_;
    GpioPort gpio_;
    TimerG timer_;
    Dma dma_;
    Adc12 adc_;
    FlashCtl flash_;
    EventQueue stimuli_;
    std::array<uint32_t, 0x400> sysctl_{};  // SYSCTL SOCLOCK page, as plain storage
    AnalogInput &analog_;
    RamPort *ram_ = nullptr;
    AccessListener access_listener_;
    Cycles now_ = 0;
    // No later than the earliest event of any source: the scheduler looks at
    // the sources only when time reaches it. A source's next event moves
    // earlier only through an access to its registers (the access lowers
    // this to it), a stimulus scheduled (the queue lowers this itself) or a
    // reset (0: look again).
    Cycles next_due_ = 0;
    uint64_t events_run_ = 0;
    // Events run at `instant_`, for the bound on events without time passing.
    static constexpr uint32_t kMaxEventsAtOneInstant = 100000;
    Cycles instant_ = kNever;
    uint32_t events_at_instant_ = 0;
    std::string stall_;
    bool bus_fault_ = false;
    uint32_t bus_fault_address_ = 0;
};

}  // namespace vboard
