#include "mcu/mcu.h"

#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"

namespace vboard {

namespace {
constexpr uint32_t kSysctlPage = mspm0::SYSCTL_BASE + 0x1000u;
}

Mcu::Mcu(MainFlash &flash, AnalogInput &analog)
    : cpuss_(nvic_),
      systick_(nvic_),
      gpio_(nvic_),
      timer_(nvic_),
      dma_(*this, nvic_),
      adc_(nvic_, dma_, analog),
      flash_(flash),
      analog_(analog) {
    gpio_.set_group(&cpuss_);
    stimuli_.lower_on_schedule(&next_due_);
    reset();
}

void Mcu::reset() {
    nvic_.reset();
    cpuss_.reset();
    systick_.reset();
    gpio_.reset(now_);
    timer_.reset();
    dma_.reset();
    adc_.reset();
    flash_.reset();
    sysctl_.fill(0);
    bus_fault_ = false;
    next_due_ = 0;
}

void Mcu::power_cut() {
    adc_.sync(now_);
    flash_.power_cut(now_);
    next_due_ = 0;
}

void Mcu::run_events_to(Cycles t) {
    static constexpr const char *kSourceNames[] = {"SysTick", "TIMG0", "ADC0", "the flash controller",
                                                   "the board's stimuli"};
    while (stall_.empty()) {
        // Events due at the same time run peripherals first, then stimuli, in
        // this fixed order (the sources are called directly: this runs at
        // every platform call).
        enum { kSysTick, kTimer, kAdc, kFlash, kStimuli } due = kSysTick;
        Cycles at = systick_.next_event();
        if (const Cycles next = timer_.next_event(); next < at) {
            due = kTimer;
            at = next;
        }
        if (const Cycles next = adc_.next_event(); next < at) {
            due = kAdc;
            at = next;
        }
        if (const Cycles next = flash_.next_event(); next < at) {
            due = kFlash;
            at = next;
        }
        if (const Cycles next = stimuli_.next_event(); next < at) {
            due = kStimuli;
            at = next;
        }
        if (at == kNever || at > t) {
            next_due_ = at;
            break;
        }
        if (at != instant_) {
            instant_ = at;
            events_at_instant_ = 0;
        } else if (++events_at_instant_ == kMaxEventsAtOneInstant) {
            stall_ = "simulated time stopped at cycle " + std::to_string(at) + ": " + kSourceNames[due] + " ran " +
                     std::to_string(kMaxEventsAtOneInstant) + " events at that instant";
            break;
        }
        now_ = std::max(now_, at);
        adc_.sync(now_);
        ++events_run_;
        switch (due) {
            case kSysTick:
                systick_.on_event(now_);
                break;
            case kTimer:
                timer_.on_event(now_);
                break;
            case kAdc:
                adc_.on_event(now_);
                break;
            case kFlash:
                flash_.on_event(now_);
                break;
            case kStimuli:
                stimuli_.on_event(now_);
                break;
        }
    }
    if (!stall_.empty()) {
        next_due_ = kNever;  // time moves on, with no events
    }
    now_ = std::max(now_, t);
    adc_.sync(now_);
}

bool Mcu::conversions_change_no_memory() {
    if (!adc_.converting() || !adc_.dma_requests() || !dma_.serves(mspm0::dma::TRIGGER_ADC0)) {
        return true;
    }
    // Each transfer then moves the result register, the steady input's code.
    const std::optional<uint32_t> source = dma_.fixed_source(mspm0::dma::TRIGGER_ADC0);
    const bool from_result = source && (*source == mspm0::ADC0_BASE + mspm0::adc12::MEMRES0 ||
                                        *source == mspm0::ADC0_SVT_BASE + mspm0::adc12::SVT_MEMRES0);
    if (!analog_.steady() || !from_result) {
        return false;
    }
    return dma_.block_holds(mspm0::dma::TRIGGER_ADC0, analog_.convert(adc_.channel(), adc_.conversions()) & 0xFFFu);
}

bool Mcu::is_ram(uint32_t address) const {
    return address >= mspm0::SRAM_BASE && address < mspm0::SRAM_BASE + mspm0::SRAM_SIZE;
}

bool Mcu::owns_sysctl(uint32_t address) const { return address >= kSysctlPage && address < kSysctlPage + 0x1000u; }

// The clock and supply registers the board set-up writes, kept as storage;
// any other word of the page is reported.
uint32_t *Mcu::sysctl_register(uint32_t address, bool is_write, uint32_t value) {
    using namespace mspm0::sysctl;
    const uint32_t offset = address - mspm0::SYSCTL_BASE;
    if (offset != SYSOSCCFG && offset != MCLKCFG && offset != GENCLKEN && offset != BORTHRESHOLD) {
        report_unimplemented(address, is_write, value);
        return nullptr;
    }
    return &sysctl_[(address - kSysctlPage) / 4u];
}

uint32_t Mcu::read32(uint32_t address) {
    uint32_t value = 0;
    if (gpio_.owns_port(address) || gpio_.owns_iomux(address)) {
        value = gpio_.read(address);
    } else {
        value = read32_peripheral(address);
    }
    if (access_listener_) {
        access_listener_(now_, address, value, false);
    }
    return value;
}

uint32_t Mcu::read32_peripheral(uint32_t address) {
    uint32_t value = 0;
    // A read may move its model's next event too (an IIDX read takes a raised
    // status off): the scheduler's bound follows.
    if (timer_.owns(address)) {
        value = timer_.read(address, now_);
        lower_next_due(timer_.next_event());
    } else if (adc_.owns(address)) {
        value = adc_.read(address, now_);
        lower_next_due(adc_.next_event());
    } else if (dma_.owns(address)) {
        value = dma_.read(address);
    } else if (flash_.owns(address)) {
        value = flash_.read(address, now_);
        lower_next_due(flash_.next_event());
    } else if (systick_.owns(address)) {
        value = systick_.read(address, now_);
        lower_next_due(systick_.next_event());
    } else if (nvic_.owns(address)) {
        value = nvic_.read(address);
    } else if (cpuss_.owns(address)) {
        value = cpuss_.read(address);
    } else if (owns_sysctl(address)) {
        const uint32_t *reg = sysctl_register(address, false, 0);
        value = reg != nullptr ? *reg : 0u;
    } else if (is_ram(address) && ram_ != nullptr) {
        value = ram_->ram_read(address, 4);
    } else {
        bus_fault_ = true;
        bus_fault_address_ = address;
    }
    return value;
}

void Mcu::write32_decoded(uint32_t address, uint32_t value) {
    if (access_listener_) {
        access_listener_(now_, address, value, true);
    }
    if (gpio_.owns_port(address) || gpio_.owns_iomux(address)) {
        adc_.sync(now_);  // conversions so far saw the old address lines
        gpio_.write(address, value, now_);
    } else if (timer_.owns(address)) {
        timer_.write(address, value, now_);
        lower_next_due(timer_.next_event());
    } else if (adc_.owns(address)) {
        adc_.write(address, value, now_);
        lower_next_due(adc_.next_event());
    } else if (dma_.owns(address)) {
        adc_.sync(now_);
        dma_.write(address, value);
        lower_next_due(adc_.next_event());  // the ADC's block end follows the channel
    } else if (flash_.owns(address)) {
        flash_.write(address, value, now_);
        lower_next_due(flash_.next_event());
    } else if (systick_.owns(address)) {
        systick_.write(address, value, now_);
        lower_next_due(systick_.next_event());
    } else if (nvic_.owns(address)) {
        nvic_.write(address, value);
    } else if (cpuss_.owns(address)) {
        cpuss_.write(address, value);
    } else if (owns_sysctl(address)) {
        if (uint32_t *reg = sysctl_register(address, true, value)) {
            *reg = value;
        }
    } else if (is_ram(address) && ram_ != nullptr) {
        ram_->ram_write(address, value, 4);
    } else {
        bus_fault_ = true;
        bus_fault_address_ = address;
    }
}

uint32_t Mcu::bus_read(uint32_t address, unsigned bytes) {
    if (is_ram(address)) {
        return ram_ != nullptr ? ram_->ram_read(address, bytes) : 0u;
    }
    if (adc_.owns(address)) {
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
        report_unimplemented(address, true, value);  // no DMA destination but RAM is modelled
    } else if (ram_ != nullptr) {
        ram_->ram_write(address, value, bytes);
    }
}

}  // namespace vboard
