#include "mcu/mcu.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mcu/address_map.h"
#include "mcu/factory_region.h"
#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/factoryregion.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/sysctl.h"

namespace vboard {

namespace {

constexpr uint32_t kSysctlPage = mspm0::SYSCTL_BASE + 0x1000u;
constexpr uint32_t kGpampControl = mspm0::SYSCTL_BASE + mspm0::sysctl::PMUOPAMP;

// A row whose registers move no event.
struct NoEvents {};

// A model as the bus and the scheduler see it: the windows it answers, how
// its registers are read and written, its reset, and the event source an
// access to them can move (the member that is that source). A row runs its
// source's events when the source is its own; the DMA's row names the ADC,
// whose block end follows the channel, and leaves the running to the ADC's row.
template <typename Read, typename Write, typename Events, typename Reset, bool kOwnEvents>
struct Row {
    const char *name;  // as a report names the model
    Windows windows;
    Read read;
    Write write;
    Events events;
    Reset reset;  // power-on reset
    static constexpr bool kMovesEvents = !std::is_same_v<Events, NoEvents>;
    static constexpr bool kRunsEvents = kMovesEvents && kOwnEvents;
    constexpr bool answers(uint32_t address) const { return vboard::answers(windows, address); }
};

template <bool kOwnEvents = true, typename Read, typename Write, typename Events, typename Reset>
constexpr auto row(const char *name, Windows windows, Read read, Write write, Events events, Reset reset) {
    return Row<Read, Write, Events, Reset, kOwnEvents>{name, windows, read, write, events, reset};
}

constexpr auto kNoRead = [](Mcu &, uint32_t) { return 0u; };
constexpr auto kNoWrite = [](Mcu &, uint32_t, uint32_t) {};
constexpr auto kNoReset = [](Mcu &) {};

bool is_ram(uint32_t address) { return address - mspm0::SRAM_BASE < mspm0::SRAM_SIZE; }

}  // namespace

// The model table: one row per model. The bus finds a model by its windows;
// the rows that run events do so in row order, so of two events due at the
// same instant SysTick's runs first, then the timers' (in instance order), the ADC's, the
// flash's, SYSCTL's, and the board's stimuli last. The table is a compile-time
// constant: the scheduler's walk over it is straight-line code, as the
// hand-written calls it replaces were.
struct ModelTable {
    static constexpr auto rows() {
        using namespace mspm0;
        return std::make_tuple(
            // First: the firmware reads the port most. Its events are its
            // input synchroniser's, which lowers the scheduler's bound itself.
            row(
                "GPIOA",
                Windows{Window{GPIOA_BASE, 0x2000u},
                        Window{IOMUX_BASE + iomux::PINCM_OFFSET,
                               iomux::pincm_offset(iomux::PIN_COUNT) - iomux::PINCM_OFFSET}},
                [](Mcu &m, uint32_t a) { return m.gpio_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.gpio_.write(a, v, m.now_); }, &Mcu::gpio_,
                [](Mcu &m) { m.gpio_.reset(m.now_); }),
            row(
                "SysTick", Windows{Window{scs::SYST_CSR, scs::SYST_CVR + 4u - scs::SYST_CSR}},
                [](Mcu &m, uint32_t a) { return m.systick_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.systick_.write(a, v, m.now_); }, &Mcu::systick_,
                [](Mcu &m) { m.systick_.reset(); }),
            row(
                "TIMG0", Windows{Window{TIMG0_BASE, TimerG::kWindow}},
                [](Mcu &m, uint32_t a) { return m.timg0_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.timg0_.write(a, v, m.now_); }, &Mcu::timg0_,
                [](Mcu &m) { m.timg0_.reset(); }),
            row(
                "TIMG1", Windows{Window{TIMG1_BASE, TimerG::kWindow}},
                [](Mcu &m, uint32_t a) { return m.timg1_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.timg1_.write(a, v, m.now_); }, &Mcu::timg1_,
                [](Mcu &m) { m.timg1_.reset(); }),
            row(
                "TIMG2", Windows{Window{TIMG2_BASE, TimerG::kWindow}},
                [](Mcu &m, uint32_t a) { return m.timg2_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.timg2_.write(a, v, m.now_); }, &Mcu::timg2_,
                [](Mcu &m) { m.timg2_.reset(); }),
            row(
                "TIMG4", Windows{Window{TIMG4_BASE, TimerG::kWindow}},
                [](Mcu &m, uint32_t a) { return m.timg4_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.timg4_.write(a, v, m.now_); }, &Mcu::timg4_,
                [](Mcu &m) { m.timg4_.reset(); }),
            row(
                "ADC0", Windows{Window{ADC0_BASE, 0x2000u}, Window{ADC0_SVT_BASE, 0x1000u}},
                [](Mcu &m, uint32_t a) { return m.adc_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.adc_.write(a, v, m.now_); }, &Mcu::adc_,
                [](Mcu &m) { m.adc_.reset(); }),
            row(
                "the flash controller",
                Windows{Window{FLASHCTL_BASE, 0x2000u}, Window{FLASH_BASE, MainFlash::kSize},
                        Window{FLASH_ALIAS_BASE, MainFlash::kSize}},
                [](Mcu &m, uint32_t a) { return m.flash_.read(a, m.now_); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.flash_.write(a, v, m.now_); }, &Mcu::flash_,
                [](Mcu &m) { m.flash_.reset(); }),
            // Timeless and read-only, read by DriverLib's flash functions.
            row(
                "the factory constants", Windows{Window{FACTORYREGION_BASE, factoryregion::SIZE}},
                [](Mcu &, uint32_t a) { return FactoryRegion::read(a); },
                [](Mcu &, uint32_t a, uint32_t v) { FactoryRegion::write(a, v); }, NoEvents{}, kNoReset),
            // SYSCTL: its clock and power-mode registers (sysctl_power.h),
            // whose events are CLK_OUT's edges, and the rest as storage.
            // SYSCTL: the clock and power-mode registers (sysctl_power.h),
            // whose events are CLK_OUT's edges, the frequency clock counter
            // (sysctl_fcc.h) and the rest as storage. PMUOPAMP, the GPAMP's
            // control, is left out: the GPAMP is an analog block no model
            // has, named as such (unimplemented.cpp).
            row(
                "SYSCTL",
                Windows{Window{kSysctlPage, kGpampControl - kSysctlPage},
                        Window{kGpampControl + 4u, kSysctlPage + 0x1000u - kGpampControl - 4u}},
                [](Mcu &m, uint32_t a) { return m.sysctl_read(a); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.sysctl_write(a, v); }, &Mcu::power_,
                [](Mcu &m) {
                    m.power_.reset(m.now_);
                    m.sysctl_.fill(0);
                    m.fcc_.reset();
                }),
            // The board's stimuli: no registers, events after every model's,
            // and kept over a reset (the board's plan outlives the MCU's).
            row("the board's stimuli", Windows{}, kNoRead, kNoWrite, &Mcu::stimuli_, kNoReset),
            row<false>(
                "DMA", Windows{Window{DMA_BASE, 0x2000u}},
                [](Mcu &m, uint32_t a) {
                    m.adc_.sync(m.now_);  // the transfers the ADC's results made by now
                    return m.dma_.read(a);
                },
                [](Mcu &m, uint32_t a, uint32_t v) {
                    m.adc_.sync(m.now_);  // the results so far met the channel as it was
                    m.dma_.write(a, v);
                    m.adc_.offer_held_triggers();  // a channel enabled now takes a flag the ADC holds
                },
                &Mcu::adc_, [](Mcu &m) { m.dma_.reset(); }),
            row(
                "the NVIC", Windows{Window{SCS_BASE, 0x1000u}},
                [](Mcu &m, uint32_t a) { return m.nvic_.owns(a) ? m.nvic_.read(a) : m.bus_fault_at(a); },
                [](Mcu &m, uint32_t a, uint32_t v) {
                    if (m.nvic_.owns(a)) {
                        m.nvic_.write(a, v);
                    } else {
                        m.bus_fault_at(a);
                    }
                },
                NoEvents{}, [](Mcu &m) { m.nvic_.reset(); }),
            row(
                "CPUSS", Windows{Window{CPUSS_BASE, 0x2000u}}, [](Mcu &m, uint32_t a) { return m.cpuss_.read(a); },
                [](Mcu &m, uint32_t a, uint32_t v) { m.cpuss_.write(a, v); }, NoEvents{},
                [](Mcu &m) { m.cpuss_.reset(); }));
    }
};

namespace {

constexpr auto kRows = ModelTable::rows();

template <typename F>
void for_each_row(F &&f) {
    std::apply([&f](const auto &...r) { (f(r), ...); }, kRows);
}

constexpr size_t kRowCount = std::tuple_size_v<decltype(kRows)>;
constexpr auto kRowWindows =
    std::apply([](const auto &...r) { return std::array<Windows, kRowCount>{r.windows...}; }, kRows);

// Calls `f` with the first row that answers `address`; false when none does.
template <typename F>
bool with_row(uint32_t address, F &&f) {
    bool found = false;
    const auto visit = [&](const auto &r) {
        if (!found && r.answers(address)) {
            f(r);
            found = true;
        }
    };
    std::apply([&visit](const auto &...r) { (visit(r), ...); }, kRows);
    return found;
}

}  // namespace

// After an access through `r`: no model's next event can move without the
// scheduler's bound following.
template <typename R>
void Mcu::after_access(const R &r) {
    if constexpr (R::kMovesEvents) {
        next_due_ = std::min(next_due_, (this->*r.events).next_event());
    }
}

Mcu::Mcu(MainFlash &flash, AnalogInput &analog) : analog_(analog), flash_(flash) {
    gpio_.set_group(&cpuss_);
    gpio_.connect_events(events_);
    gpio_.lower_on_schedule(&next_due_);
    // The analog input may follow the pins (the board's multiplexer address):
    // the conversions due so far saw the levels before the change.
    gpio_.before_level_change([this](Cycles now) { adc_.input_changing(now); });
    for (TimerG *timer : {&timg0_, &timg1_, &timg2_, &timg4_}) {
        timer->connect_pins(gpio_);
        timer->connect_clocks(power_.clocks());
    }
    // A CCP pin's synchronised edge goes to its timer (ccp_pins.h numbers the
    // channels 2 * timer + unit), whose next event may move with it.
    gpio_.set_ccp_input_listener([this](int channel, bool level, Cycles now) {
        TimerG *const timers[] = {&timg0_, &timg1_, &timg2_, &timg4_};
        TimerG &timer = *timers[channel / 2];
        timer.ccp_input(channel % 2, level, now);
        next_due_ = std::min(next_due_, timer.next_event());
    });
    stimuli_.lower_on_schedule(&next_due_);
    reset();
}

void Mcu::reset() {
    gpio_.drop_hold();
    shutdown_.power_on_reset();
    reset_models();
}

void Mcu::reset_models() {
    adc_.sync(now_);
    for_each_row([this](const auto &r) { r.reset(*this); });
    events_.reset();
    bus_fault_ = false;
    next_due_ = 0;
}

void Mcu::enter_shutdown() {
    const uint32_t wake_pins = gpio_.wake_pins();
    for (uint32_t pins = wake_pins; pins != 0; pins &= pins - 1) {
        const int pin = __builtin_ctz(pins);
        if ((gpio_.pincm(pin) & mspm0::iomux::PINCM_INV) != 0) {
            // Whether WCOMP compares the pin or its inverted input TI does not say.
            report_unimplemented(mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(static_cast<uint32_t>(pin)), true,
                                 gpio_.pincm(pin));
        }
    }
    const uint32_t wake_levels = gpio_.wake_levels() & wake_pins;
    shutdown_.enter(wake_pins, wake_levels);
    gpio_.hold_pins();
    flash_.power_cut(now_);  // a command under way ends as at a power cut
    reset_models();
    if (shutdown_listener_) {
        shutdown_listener_(now_, false, wake_pins, wake_levels);
    }
}

bool Mcu::wake_from_shutdown() {
    const uint32_t levels = gpio_.levels();
    const uint32_t woken = shutdown_.woken_pins(levels);
    if (woken == 0) {
        return false;
    }
    shutdown_.wake();
    if (shutdown_listener_) {
        shutdown_listener_(now_, true, woken, levels & woken);
    }
    return true;
}

void Mcu::peripheral_clocks_changed() {
    for (TimerG *timer : {&timg0_, &timg1_, &timg2_, &timg4_}) {
        timer->clocks_changed(now_);
        next_due_ = std::min(next_due_, timer->next_event());
    }
}

std::string Mcu::enter_deep_sleep() {
    adc_.sync(now_);  // whether it still converts
    const PowerMode mode = power_.deep_sleep_mode();
    if (mode == PowerMode::kShutdown) {
        enter_shutdown();
        return {};
    }
    if (std::string refused = deep_sleep_refusal(mode); !refused.empty()) {
        return refused;
    }
    power_.enter(mode, now_);
    systick_.hold(now_);  // the processor clock stops
    peripheral_clocks_changed();
    next_due_ = std::min(next_due_, power_.next_event());
    return {};
}

void Mcu::leave_deep_sleep() {
    power_.wake(now_);
    systick_.resume(now_);
    peripheral_clocks_changed();
    next_due_ = std::min({next_due_, power_.next_event(), systick_.next_event()});
}

// What the models cannot carry into `mode` (STOP or STANDBY): an ADC converting on
// a clock the mode slows (ULPCLK, 4 MHz or less in every deep-sleep mode;
// SYSOSC shifted to 4 MHz in STOP1 unless CLKCFG.CCONSTOP keeps its base
// frequency); a capture of the frequency clock counter; a DMA channel, whose
// transfers in these modes are not modelled.
// SYSOSC off (STOP2, STANDBY) is started again by the ADC's trigger, TI's
// asynchronous fast clock request, at its base frequency.
std::string Mcu::deep_sleep_refusal(PowerMode mode) const {
    const std::string in = std::string(" in ") + power_mode_name(mode) + " is not modelled";
    if (adc_.enabled()) {
        const uint32_t clkcfg = adc_.clock_config();
        if ((clkcfg & mspm0::adc12::CLKCFG_SAMPCLK_MASK) != mspm0::adc12::CLKCFG_SAMPCLK_SYSOSC) {
            return "ADC0 converting on ULPCLK (CLKCFG SAMPCLK 0)" + in;
        }
        if (mode == PowerMode::kStop1 && (clkcfg & mspm0::adc12::CLKCFG_CCONSTOP) == 0) {
            return "ADC0 converting on SYSOSC shifted to 4 MHz (CLKCFG CCONSTOP clear)" + in;
        }
    }
    if (fcc_.running(now_)) {
        return "the frequency clock counter counting" + in;  // its clock stops or slows
    }
    for (unsigned channel = 0; channel < Dma::kChannels; ++channel) {
        if (dma_.enabled(channel)) {
            return "DMA channel " + std::to_string(channel) + " enabled" + in;
        }
    }
    return {};
}

void Mcu::power_cut() {
    flash_.power_cut(now_);
    next_due_ = 0;
}

Cycles Mcu::next_event() const {
    Cycles at = kNever;
    for_each_row([this, &at](const auto &r) {
        if constexpr (std::decay_t<decltype(r)>::kRunsEvents) {
            at = std::min(at, (this->*r.events).next_event());
        }
    });
    return at;
}

void Mcu::run_events_to(Cycles t) {
    while (stall_.empty()) {
        // Of the events due at the same time the earliest row's runs first.
        Cycles at = kNever;
        int due = -1;
        int index = 0;
        for_each_row([&](const auto &r) {
            if constexpr (std::decay_t<decltype(r)>::kRunsEvents) {
                if (const Cycles next = (this->*r.events).next_event(); next < at) {
                    at = next;
                    due = index;
                }
            }
            ++index;
        });
        if (at == kNever || at > t) {
            next_due_ = at;
            break;
        }
        if (at != instant_) {
            instant_ = at;
            events_at_instant_ = 0;
        } else if (++events_at_instant_ == kMaxEventsAtOneInstant) {
            stalled_at(at, due);
            break;
        }
        now_ = std::max(now_, at);
        ++events_run_;
        index = 0;
        for_each_row([&](const auto &r) {
            if constexpr (std::decay_t<decltype(r)>::kRunsEvents) {
                if (index == due) {
                    auto &source = this->*r.events;
                    // The board's stimuli may look at anything, memory the DMA
                    // writes included; a model's event reads no memory.
                    if constexpr (std::is_same_v<std::decay_t<decltype(source)>, EventQueue>) {
                        adc_.follow(now_);
                    } else {
                        adc_.before_event(now_);
                    }
                    source.on_event(now_);
                }
            }
            ++index;
        });
    }
    if (!stall_.empty()) {
        next_due_ = kNever;  // time moves on, with no events
    }
    now_ = std::max(now_, t);
    adc_.follow(now_);
}

void Mcu::stalled_at(Cycles at, int due) {
    const char *source = "";
    int index = 0;
    for_each_row([&](const auto &r) { source = index++ == due ? r.name : source; });
    stall_ = "simulated time stopped at cycle " + std::to_string(at) + ": " + source + " ran " +
             std::to_string(kMaxEventsAtOneInstant) + " events at that instant";
}

bool Mcu::conversions_change_no_memory() {
    adc_.sync(now_);
    if (!adc_.converting() || !adc_.dma_requests() || !dma_.serves(mspm0::dma::TRIGGER_ADC0)) {
        return true;
    }
    // Each transfer then moves the result register, the steady input's code.
    const std::optional<uint32_t> source = dma_.fixed_source(mspm0::dma::TRIGGER_ADC0);
    const uint32_t memory = 4u * adc_.start_memory();
    const bool from_result = source && (*source == mspm0::ADC0_BASE + mspm0::adc12::MEMRES0 + memory ||
                                        *source == mspm0::ADC0_SVT_BASE + mspm0::adc12::SVT_MEMRES0 + memory);
    if (!analog_.steady() || !from_result) {
        return false;
    }
    return dma_.block_holds(mspm0::dma::TRIGGER_ADC0, analog_.convert(adc_.channel(), adc_.conversions()) & 0xFFFu);
}

// The supply register the board set-up writes, kept as storage; any other
// word of the page but the clock and power-mode model's is reported.
uint32_t *Mcu::sysctl_register(uint32_t address, bool is_write, uint32_t value) {
    using namespace mspm0::sysctl;
    const uint32_t offset = address - mspm0::SYSCTL_BASE;
    if (offset != BORTHRESHOLD) {
        report_unimplemented(address, is_write, value);
        return nullptr;
    }
    return &sysctl_[(address - kSysctlPage) / 4u];
}

uint32_t Mcu::sysctl_read(uint32_t address) {
    using namespace mspm0::sysctl;
    const uint32_t offset = address - mspm0::SYSCTL_BASE;
    if (SysctlFcc::owns(offset)) {
        return fcc_.read(address, now_);
    }
    if (SysctlShutdown::owns(offset)) {
        return shutdown_.read(address);
    }
    if (SysctlPower::owns(address)) {
        const uint32_t value = power_.read(address);
        return offset == CLKSTATUS && fcc_.done(now_) ? value | CLKSTATUS_FCCDONE : value;
    }
    const uint32_t *reg = sysctl_register(address, false, 0);
    return reg != nullptr ? *reg : 0u;
}

void Mcu::sysctl_write(uint32_t address, uint32_t value) {
    using namespace mspm0::sysctl;
    const uint32_t offset = address - mspm0::SYSCTL_BASE;
    if (SysctlFcc::owns(offset)) {
        fcc_.write(address, value, now_);
        return;
    }
    if (SysctlShutdown::owns(offset)) {
        if (shutdown_.write(address, value)) {
            gpio_.release_pins(now_);  // SHDNIOREL: the IO follow their registers again
        }
        return;
    }
    if (SysctlPower::owns(address)) {
        if (offset == GENCLKCFG) {
            fcc_.check_genclkcfg(address, value, now_);  // before it takes effect
        }
        if (power_.write(address, value, now_)) {
            peripheral_clocks_changed();  // MCLKCFG.USEMFTICK runs MFCLK, a timer clock
        }
        return;
    }
    if (uint32_t *reg = sysctl_register(address, true, value)) {
        *reg = value;
    }
}

template <typename R>
uint32_t Mcu::read_through(const R &r, uint32_t address) {
    const uint32_t value = r.read(*this, address);
    after_access(r);  // a read may move an event too (an IIDX read takes a raised status off)
    return value;
}

template <typename R>
void Mcu::write_through(const R &r, uint32_t address, uint32_t value) {
    r.write(*this, address, value);
    after_access(r);
}

template <size_t I>
uint32_t Mcu::read_row(Mcu &mcu, uint32_t address) {
    const uint32_t value = mcu.read_through(std::get<I>(kRows), address);
    mcu.read_seen(address, value);
    return value;
}

template <size_t I>
void Mcu::write_row(Mcu &mcu, uint32_t address, uint32_t value) {
    mcu.store_seen(address, value);
    mcu.write_through(std::get<I>(kRows), address, value);
}

uint32_t Mcu::read_walk(Mcu &mcu, uint32_t address) {
    uint32_t value = 0;
    const bool answered =
        with_row(address, [&mcu, address, &value](const auto &r) { value = mcu.read_through(r, address); });
    if (!answered) {
        if (is_ram(address) && mcu.ram_ != nullptr) {
            value = mcu.ram_->ram_read(address, 4);
        } else {
            mcu.set_bus_fault(address);
        }
    }
    mcu.read_seen(address, value);
    return value;
}

void Mcu::write_walk(Mcu &mcu, uint32_t address, uint32_t value) {
    mcu.store_seen(address, value);
    const bool answered =
        with_row(address, [&mcu, address, value](const auto &r) { mcu.write_through(r, address, value); });
    if (!answered) {
        if (is_ram(address) && mcu.ram_ != nullptr) {
            mcu.ram_->ram_write(address, value, 4);
        } else {
            mcu.set_bus_fault(address);
        }
    }
}

// The page map of the model table, and what its slots lead to: a row's own
// accessors, or the walk (which finds the same row for any address the map knows).
struct ModelSlots {
    template <size_t... I>
    static constexpr std::array<Mcu::RowRead, PageRows::kSlots> reads(std::index_sequence<I...>) noexcept {
        std::array<Mcu::RowRead, PageRows::kSlots> slots{};
        slots.fill(&Mcu::read_walk);
        ((slots[I] = &Mcu::read_row<I>), ...);
        return slots;
    }
    template <size_t... I>
    static constexpr std::array<Mcu::RowWrite, PageRows::kSlots> writes(std::index_sequence<I...>) noexcept {
        std::array<Mcu::RowWrite, PageRows::kSlots> slots{};
        slots.fill(&Mcu::write_walk);
        ((slots[I] = &Mcu::write_row<I>), ...);
        return slots;
    }
};

namespace {
constexpr PageRows kPageRows = map_pages(kRowWindows);
static_assert(agrees_with_walk(kPageRows, kRowWindows), "the page map finds the walk's row");
// The DMA reads the ADC's results by the map alone: its blocks are whole pages.
constexpr unsigned kAdcRow = static_cast<unsigned>(first_answering(kRowWindows, mspm0::ADC0_BASE));
static_assert(maps_whole(kPageRows, kRowWindows[kAdcRow], kAdcRow), "the map knows every ADC address");
}  // namespace

constinit const PageRows Mcu::page_rows_ = kPageRows;
constinit const std::array<Mcu::RowRead, PageRows::kSlots> Mcu::row_reads_ =
    ModelSlots::reads(std::make_index_sequence<kRowCount>{});
constinit const std::array<Mcu::RowWrite, PageRows::kSlots> Mcu::row_writes_ =
    ModelSlots::writes(std::make_index_sequence<kRowCount>{});

uint32_t Mcu::bus_fault_at(uint32_t address) {
    set_bus_fault(address);
    return 0;
}

int Mcu::subscribe(uint32_t begin, uint32_t end, AccessObserver observer, Watch watch) {
    subscriptions_.push_back({next_key_, Range{begin, end - begin}, watch, std::move(observer)});
    every_access_watchers_ += watch == Watch::kEveryAccess ? 1 : 0;
    update_watch_flags();
    return next_key_++;
}

void Mcu::unsubscribe(int key) {
    std::erase_if(subscriptions_, [this, key](const Subscription &s) {
        if (s.key != key) {
            return false;
        }
        every_access_watchers_ -= s.watch == Watch::kEveryAccess ? 1 : 0;
        return true;
    });
    update_watch_flags();
}

void Mcu::update_watch_flags() {
    watched_ = !subscriptions_.empty();
    port_watched_ = std::ranges::any_of(subscriptions_, [](const Subscription &s) {
        return s.window.begin < mspm0::GPIOA_BASE + 0x2000u && mspm0::GPIOA_BASE < s.window.begin + s.window.size;
    });
}

void Mcu::notify(uint32_t address, uint32_t value, bool is_write) {
    const Access access{now_, address, value, is_write};
    // By index: an observer may subscribe another.
    for (size_t i = 0; i < subscriptions_.size(); ++i) {
        if (subscriptions_[i].window.contains(address)) {
            subscriptions_[i].observer(access);
        }
    }
}

uint32_t Mcu::bus_read(uint32_t address, unsigned bytes) {
    if (is_ram(address)) {
        return ram_ != nullptr ? ram_->ram_read(address, bytes) : 0u;
    }
    if (page_rows_.find(address) == kAdcRow) {
        return adc_.dma_read(address, bytes);
    }
    // Flash or a register: the bytes of the word that lie at `address`.
    const uint32_t word = read32(address & ~3u) >> (8u * (address & 3u));
    return bytes >= 4 ? word : word & ((1u << (8u * bytes)) - 1u);
}

uint8_t *Mcu::bus_span(uint32_t address, uint32_t bytes) {
    if (bytes == 0 || !is_ram(address) || !is_ram(address + bytes - 1) || ram_ == nullptr) {
        return nullptr;
    }
    return ram_->ram_span(address, bytes);
}

void Mcu::bus_write(uint32_t address, uint32_t value, unsigned bytes) {
    if (!is_ram(address)) {
        report_dma_destination(address, value);  // no DMA destination but RAM is modelled
    } else if (ram_ != nullptr) {
        ram_->ram_write(address, value, bytes);
    }
}

}  // namespace vboard
