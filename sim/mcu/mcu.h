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
#include <vector>

#include "mcu/adc12.h"
#include "mcu/address_map.h"
#include "mcu/bus.h"
#include "mcu/cpuss.h"
#include "mcu/dma.h"
#include "mcu/event_fabric.h"
#include "mcu/event_queue.h"
#include "mcu/flash_ctl.h"
#include "mcu/gpio_port.h"
#include "mcu/nvic.h"
#include "mcu/sysctl_fcc.h"
#include "mcu/sysctl_power.h"
#include "mcu/sysctl_shutdown.h"
#include "mcu/systick.h"
#include "mcu/timer_g.h"
#include "regs/sysctl.h"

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

// The MCU's address map and scheduler are one table: a row per model with
// the address windows it answers, how its registers are read and written, and
// the timed events its registers move. Mcu, not the models, keeps the
// scheduler's bound: after every access through a row it asks the row's
// event source again, so no model and no dispatch branch can forget to
// announce that its next event moved. The table's order is also the order in
// which events due at the same instant run.
class Mcu final : public Bus {
public:
    // One access, as a subscriber sees it.
    struct Access {
        Cycles now;
        uint32_t address;
        uint32_t value;  // the value read or written
        bool is_write;
    };
    using AccessObserver = std::function<void(const Access &)>;
    // What an access subscriber asks of the front ends.
    enum class Watch : uint8_t {
        // Every access must happen: a front end must not skip repeating
        // firmware passes while this subscriber is attached.
        kEveryAccess,
        // The subscriber only follows what the firmware does (the last value,
        // a count of changes); accesses inside skipped passes may go unseen.
        kSkippablePasses,
    };

    Mcu(MainFlash &flash, AnalogInput &analog);
    Mcu(const Mcu &) = delete;
    Mcu &operator=(const Mcu &) = delete;

    // Power-on reset of every model; the flash array keeps its contents.
    void reset();
    void power_cut();

    // A register access goes straight to its model's row where the page map
    // knows the row (address_map.h), else through the walk over the rows.
    uint32_t read32(uint32_t address) { return row_reads_[page_rows_.find(address)](*this, address); }
    void write32(uint32_t address, uint32_t value) {
        // A port store that moves a pin's input lowers the bound itself (the
        // synchroniser's event, GpioPort::lower_on_schedule).
        if (!port_watched_ && gpio_.owns_port(address)) {
            gpio_.write(address, value, now_);
            return;  // the firmware's most frequent store: kept inline
        }
        row_writes_[page_rows_.find(address)](*this, address, value);
    }

    Cycles now() const { return now_; }
    // Runs every event due up to `t`, then sets the time to `t`. Nothing due
    // is the answer at nearly every platform call: that check stays inline.
    //
    // Wherever time moves (here and before each event) the ADC performs the
    // conversions due by then, or leaves them for later when nothing can see
    // them yet (Adc12::follow). So anything that changes what the ADC
    // converts at now() (a register store, a stimulus, the board's inputs)
    // comes after every conversion due by now(): no caller has to ask.
    void advance_to(Cycles t) {
        if (t < next_due_) {
            now_ = std::max(now_, t);
            adc_.follow(now_);
            return;
        }
        run_events_to(t);
    }
    // No later than next_event(), and equal to it right after the scheduler
    // has looked: for a caller to whom an early answer costs only a second look.
    Cycles next_event_bound() const { return next_due_; }
    Cycles next_event() const;

    void set_ram(RamPort *ram) { ram_ = ram; }
    // Calls `observer` after every access from `begin` up to (not including)
    // `end`, in the order the subscribers came; returns the subscription's
    // key for unsubscribe(). None displaces another.
    int subscribe(uint32_t begin, uint32_t end, AccessObserver observer, Watch watch = Watch::kEveryAccess);
    void unsubscribe(int key);
    // True while a subscriber needs every access to happen (Watch::kEveryAccess).
    bool has_access_listener() const { return every_access_watchers_ != 0; }

    // For a front end that skips repeating firmware passes. Counts the model
    // events and stimuli run so far: equal counts mean none ran in between.
    uint64_t events_run() const { return events_run_; }
    // True for an address whose accesses the fast-forward of repeating passes
    // can account for: the model counts its changes and its only timed events
    // (the input synchroniser's) bound every skip (the GPIO port and its pin control).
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
    TimerG &timer() { return timg0_; }  // TIMG0, the firmware's
    TimerG &timg1() { return timg1_; }
    TimerG &timg2() { return timg2_; }
    TimerG &timg4() { return timg4_; }
    EventFabric &events() { return events_; }
    SysTick &systick() { return systick_; }
    Adc12 &adc() {
        adc_.sync(now_);  // what a caller reads of it is as of now
        return adc_;
    }
    Dma &dma() { return dma_; }
    FlashCtl &flash() { return flash_; }
    Cpuss &cpuss() { return cpuss_; }
    SysctlPower &power() { return power_; }
    SysctlFcc &fcc() { return fcc_; }
    SysctlShutdown &shutdown() { return shutdown_; }

    // SHUTDOWN begins (a deep sleep with PMODECFG.DSLEEP = SHUTDOWN): every
    // model's state is lost but the IO, held as they are, and SYSCTL's
    // shutdown storage. Time runs on for the board's stimuli; no model has
    // an event until the wake-up.
    void enter_shutdown();
    // A deep sleep now would be SHUTDOWN (PMODECFG.DSLEEP).
    bool shutdown_selected() const { return power_.deep_sleep_mode() == PowerMode::kShutdown; }
    bool shut_down() const { return shutdown_.shut_down(); }
    // In SHUTDOWN: true when the pins wake the device now, which has then
    // gone through the wake-up's BOR: the CPU is to start from its reset vector.
    bool wake_from_shutdown();
    // Told of SHUTDOWN's start (`woke` false: `pins` wake the device at
    // `levels`) and of each wake-up (`pins` woke it, at `levels`).
    using ShutdownListener = std::function<void(Cycles now, bool woke, uint32_t pins, uint32_t levels)>;
    void on_shutdown(ShutdownListener listener) { shutdown_listener_ = std::move(listener); }
    EventQueue &stimuli() { return stimuli_; }

    // The core's deep sleep (a WFI or WFE with SCB SCR.SLEEPDEEP): enters
    // the mode SYSCTL selects, with its clocks (SHUTDOWN: enter_shutdown()),
    // and returns empty; or leaves everything as it is and says which
    // setting the models cannot take into that mode.
    std::string enter_deep_sleep();
    bool deep_sleeping() const { return power_.deep_sleeping(); }
    // The core woke: back to RUN and its clocks.
    void leave_deep_sleep();

    uint32_t bus_read(uint32_t address, unsigned bytes) override;
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override;
    uint8_t *bus_span(uint32_t address, uint32_t bytes) override;

private:
    friend struct ModelTable;
    friend struct ModelSlots;
    struct Range {
        uint32_t begin = 0;
        uint32_t size = 0;
        bool contains(uint32_t address) const { return address - begin < size; }
    };
    struct Subscription {
        int key;
        Range window;
        Watch watch;
        AccessObserver observer;
    };
    using RowRead = uint32_t (*)(Mcu &, uint32_t);
    using RowWrite = void (*)(Mcu &, uint32_t, uint32_t);
    // Indexed by PageRows::find: each row's accessors, and the walk's in the remaining slots.
    static const PageRows page_rows_;
    static const std::array<RowRead, PageRows::kSlots> row_reads_;
    static const std::array<RowWrite, PageRows::kSlots> row_writes_;
    template <size_t I>
    static uint32_t read_row(Mcu &mcu, uint32_t address);
    template <size_t I>
    static void write_row(Mcu &mcu, uint32_t address, uint32_t value);
    static uint32_t read_walk(Mcu &mcu, uint32_t address);
    static void write_walk(Mcu &mcu, uint32_t address, uint32_t value);
    template <typename Row>
    uint32_t read_through(const Row &row, uint32_t address);
    template <typename Row>
    void write_through(const Row &row, uint32_t address, uint32_t value);
    template <typename Row>
    void after_access(const Row &row);
    // A subscriber sees a read with the value read, a store before it takes effect.
    void read_seen(uint32_t address, uint32_t value) {
        if (watched_) {
            notify(address, value, false);
        }
    }
    void store_seen(uint32_t address, uint32_t value) {
        if (watched_) {
            notify(address, value, true);
        }
    }
    void update_watch_flags();
    void notify(uint32_t address, uint32_t value, bool is_write);
    void run_events_to(Cycles t);
    void reset_models();
    void peripheral_clocks_changed();
    std::string deep_sleep_refusal(PowerMode mode) const;
    void stalled_at(Cycles at, int due);
    uint32_t bus_fault_at(uint32_t address);
    void set_bus_fault(uint32_t address) {
        bus_fault_ = true;
        bus_fault_address_ = address;
    }
    uint32_t *sysctl_register(uint32_t address, bool is_write, uint32_t value);
    uint32_t sysctl_read(uint32_t address);
    void sysctl_write(uint32_t address, uint32_t value);

    // The models; each has its row in the model table (mcu.cpp).
    AnalogInput &analog_;
    Nvic nvic_;
    Cpuss cpuss_{nvic_};
    SysTick systick_{nvic_};
    GpioPort gpio_{nvic_};
    std::array<uint32_t, 0x400> sysctl_{};  // the rest of SYSCTL's SOCLOCK page, as plain storage
    SysctlPower power_{gpio_};              // SYSCTL's clocks and power modes
    SysctlFcc fcc_{power_.genclkcfg(), power_.sysosccfg(), power_.mclkcfg()};
    SysctlShutdown shutdown_;  // outside the model table: SHUTDOWN and its BOR leave it be
    ShutdownListener shutdown_listener_;
    EventFabric events_;
    // The timers see SYSCTL's MCLKCFG (whether MFCLK runs) and the power mode's clocks.
    TimerG timg0_{nvic_, events_, power_.mclkcfg(), kTimg0};
    TimerG timg1_{nvic_, events_, power_.mclkcfg(), kTimg1};
    TimerG timg2_{nvic_, events_, power_.mclkcfg(), kTimg2};
    TimerG timg4_{nvic_, events_, power_.mclkcfg(), kTimg4};
    Dma dma_{*this, nvic_};
    Adc12 adc_{nvic_, dma_, analog_, events_};
    FlashCtl flash_;
    EventQueue stimuli_;
    RamPort *ram_ = nullptr;
    std::vector<Subscription> subscriptions_;
    int next_key_ = 0;
    int every_access_watchers_ = 0;
    bool watched_ = false;       // any subscription at all
    bool port_watched_ = false;  // one that sees port stores: the inline port store steps aside
    Cycles now_ = 0;
    // No later than the earliest event of any source: the scheduler looks at
    // the sources only when time reaches it. A source's next event moves
    // earlier only through an access to its registers (the table lowers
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
