#include "mcu/timer_g.h"

#include <utility>

#include "mcu/unimplemented.h"
#include "regs/sysctl.h"
#include "regs/timer.h"

namespace vboard {

using namespace mspm0::timer;

namespace {

// The clocks of RUN, for a timer no SYSCTL model drives.
const PeripheralClocks kRunClocks{};

// The CTRCTL fields the model implements; REPEAT 3 differs from 1 only while
// a debugger halts the CPU, which stops no simulated clock. CLC, CAC and CZC
// name unit 0 or 1 (checked at the write).
constexpr uint32_t kCtrctlFields = CTRCTL_EN | CTRCTL_REPEAT_MASK | CTRCTL_CM_MASK | CTRCTL_CVAE_MASK |
                                   CTRCTL_CLC_MASK | CTRCTL_CAC_MASK | CTRCTL_CZC_MASK;
// Compare or capture, the input conditions and the update methods (their
// values checked at the write).
constexpr uint32_t kCcctlFields = CCCTL_CCOND_MASK | CCCTL_ACOND_MASK | CCCTL_LCOND_MASK | CCCTL_ZCOND_MASK |
                                  CCCTL_COC_MASK | CCCTL_CCUPD_MASK | CCCTL_CCACTUPD_MASK;
// The input's source and inversion; the filter's period and mode do nothing
// while it is bypassed (FE is refused).
constexpr uint32_t kIfctlFields = IFCTL_ISEL_MASK | IFCTL_INV | IFCTL_FP_MASK | IFCTL_CPV;

// Every bit of `value` outside `fields` asks for something not modelled.
// The actions the signal generator takes: on the zero, load, compare-down and
// compare-up events.
constexpr uint32_t kCcactFields = (CCACT_ACTION_MASK << CCACT_ZACT_SHIFT) | (CCACT_ACTION_MASK << CCACT_LACT_SHIFT) |
                                  (CCACT_ACTION_MASK << CCACT_CDACT_SHIFT) | (CCACT_ACTION_MASK << CCACT_CUACT_SHIFT);
constexpr uint32_t kCompareActions =
    (CCACT_ACTION_MASK << CCACT_CDACT_SHIFT) | (CCACT_ACTION_MASK << CCACT_CUACT_SHIFT);
constexpr uint32_t kOctlFields = OCTL_CCPO_MASK | OCTL_CCPOINV | OCTL_CCPIV;
constexpr uint32_t kCcpdFields = CCPD_C0CCP0 | CCPD_C0CCP1;

// The generator's next value under a two-bit CCACT action.
bool act(uint32_t action, bool value) {
    switch (action) {
        case CCACT_CCP_HIGH:
            return true;
        case CCACT_CCP_LOW:
            return false;
        case CCACT_CCP_TOGGLE:
            return !value;
        default:
            return value;
    }
}

void check_fields(uint32_t address, uint32_t value, uint32_t fields) {
    if ((value & ~fields) != 0) {
        report_unimplemented(address, true, value);
    }
}

// A three-bit field: a condition, a unit selection or an update method.
uint32_t field(uint32_t value, uint32_t shift) { return (value >> shift) & 7u; }

// Whether an edge of the unit's input meets a CCOND/ACOND/LCOND/ZCOND condition.
bool edge_meets(uint32_t condition, bool rising) {
    return condition == CCCTL_COND_EDGE || condition == (rising ? CCCTL_COND_RISE : CCCTL_COND_FALL);
}

// The events on which a value written under an update method takes effect.
uint32_t update_events(uint32_t method, uint32_t unit) {
    switch (method) {
        case UPDATE_ZERO_EVT:
            return kEventZero;
        case UPDATE_COMPARE_DOWN_EVT:
            return kEventCompareDown0 << unit;
        case UPDATE_COMPARE_UP_EVT:
            return kEventCompareUp0 << unit;
        case UPDATE_ZERO_LOAD_EVT:
            return kEventZero | kEventLoad;
        default:
            return 0u;
    }
}

}  // namespace

TimerG::TimerG(Nvic &nvic, EventFabric &fabric, const uint32_t &mclkcfg, const TimerGInstance &instance)
    : nvic_(nvic),
      fabric_(fabric),
      mclkcfg_(mclkcfg),
      clocks_(&kRunClocks),
      instance_(instance),
      blocks_(instance.base, kModelledEvents),
      events0_(instance.base + GEN_EVENT0_IIDX, kModelledEvents),
      events1_(instance.base + GEN_EVENT1_IIDX, kModelledEvents) {}

void TimerG::reset() {
    ccp_in_.fill(false);  // the pins' levels are the port's, not the timer's registers
    blocks_.reset();
    reset_registers();
    drive_ccps(0);
}

void TimerG::reset_registers() {
    clksel_ = clkdiv_ = cps_ = cclkctl_ = ctrctl_ = load_ = fpub0_ = fpub1_ = ccpd_ = 0;
    cc_.fill(0);
    ccctl_.fill(0);
    octl_.fill(0);
    ccact_.fill(0);
    generator_.fill(false);
    ifctl_.fill(0);
    gctl_ = pdbgctl_ = 0;
    shadow_.fill(0);
    shadowed_.fill(false);
    action_shadow_.fill(0);
    action_shadowed_.fill(false);
    load_shadow_ = 0;
    load_shadowed_ = shadows_pending_ = false;
    blocks_.irq.reset();
    events0_.reset();
    events1_.reset();
    decode_setup();
    state_ = TimerCounter::start(setup(), 0);
    running_ = false;
    rate_ = Rate{};
    origin_ = 0;
    state_advance_ = event_advance_ = 0;
    start_events_ = 0;
    next_event_ = kNever;
    update_line();
}

// Both without a division for a whole number of CPU cycles an advance (the
// bus clock): the common case, at every event and every count read.
uint64_t TimerG::advances_by(Cycles now) const {
    if (now <= origin_) {
        return 0u;
    }
    return rate_.num == 1u && rate_.den == 1u ? now - origin_ : (now - origin_) * rate_.den / rate_.num;
}

// The first cycle at or after the exact instant of `advance`.
Cycles TimerG::time_of(uint64_t advance) const {
    return rate_.den == 1u ? origin_ + advance * rate_.num
                           : origin_ + (advance * rate_.num + rate_.den - 1u) / rate_.den;
}

bool TimerG::clock_runs() const {
    if ((cclkctl_ & CCLKCTL_CLKEN) == 0 || !clocks_->timer_clocked(instance_.ccp_timer)) {
        return false;
    }
    switch (clksel_) {
        case CLKSEL_BUSCLK_SEL:
            return clocks_->timer_busclk;
        case CLKSEL_LFCLK_SEL:
            return true;
        case CLKSEL_MFCLK_SEL:
            return (mclkcfg_ & mspm0::sysctl::MCLKCFG_USEMFTICK) != 0 && clocks_->sysosc_base;
        default:
            return false;  // none selected (or several: reported at the write)
    }
}

TimerG::Rate TimerG::rate() const {
    const uint64_t divide = static_cast<uint64_t>((clkdiv_ & 7u) + 1u) * ((cps_ & 0xFFu) + 1u);
    switch (clksel_) {
        case CLKSEL_LFCLK_SEL:
            return Rate{kLfclkPeriod.num * divide, kLfclkPeriod.den};
        case CLKSEL_MFCLK_SEL:
            return Rate{k4MhzPeriod.num * divide, k4MhzPeriod.den};
        default:
            return Rate{clocks_->ulpclk.num * divide, clocks_->ulpclk.den};  // BUSCLK is ULPCLK
    }
}

void TimerG::decode_setup() {
    CounterSetup setup;
    const uint32_t cm = ctrctl_ & CTRCTL_CM_MASK;
    setup.mode =
        cm == CTRCTL_CM_UP ? CountMode::kUp : (cm == CTRCTL_CM_UP_DOWN ? CountMode::kUpDown : CountMode::kDown);
    setup.repeat = (ctrctl_ & CTRCTL_REPEAT_MASK) != 0;
    setup.load = load_ & CTR_CCTR_MASK;
    for (size_t unit = 0; unit < cc_.size(); ++unit) {
        setup.compare_value[unit] = cc_[unit] & CTR_CCTR_MASK;
        setup.compares[unit] = (ccctl_[unit] & CCCTL_COC_MASK) == CCCTL_COC_COMPARE;
    }
    steps_.set(setup);
    edge_advanced_ = field(ccctl_[field(ctrctl_, CTRCTL_CAC_SHIFT) & 1u], CCCTL_ACOND_SHIFT) != CCCTL_COND_NONE;
}

uint32_t TimerG::count(Cycles now) const {
    if (!running_ || edge_advanced_) {
        return state_.value;
    }
    return TimerCounter::value_after(setup(), state_, advances_by(now) - state_advance_);
}

// Brings the counter's state to `now` (no event lies between: events run on time).
void TimerG::resync(Cycles now) {
    if (running_ && !edge_advanced_) {
        const uint64_t at = advances_by(now);
        state_.value = TimerCounter::value_after(setup(), state_, at - state_advance_);
        state_advance_ = at;
    }
}

// The counter clock starts over at `now`: its next advance one period later.
void TimerG::restart_clock(Cycles now) {
    rate_ = rate();
    origin_ = now;
    state_advance_ = 0;
}

void TimerG::reschedule() {
    running_ = (ctrctl_ & CTRCTL_EN) != 0 && clock_runs() && !state_.stopped;
    if (!running_) {
        start_events_ = 0;  // the events of a start the clock never ran
    } else if (start_events_ != 0) {
        next_event_ = origin_;  // the enabling write's instant
        return;
    }
    const uint64_t advances = running_ && !edge_advanced_ ? steps_.advances_to_event(state_, quiet_events()) : 0u;
    if (advances == 0) {
        next_event_ = kNever;
        return;
    }
    event_advance_ = state_advance_ + advances;
    next_event_ = time_of(event_advance_);
}

// The events whose next arrival would change nothing anyone can see: no
// interrupt or event route unmasks it, every raw status already holds it
// (raised once, nobody cleared it), no CCACT action moves a CCP on it, and
// no value waits in a shadow register for an event. Such an arrival is not
// scheduled (the count passes through it arithmetically; the counter itself
// keeps the turns it must not pass, timer_counter.h); any store to a mask,
// a status, CCACT or a shadowed register brings the count to its instant and
// looks again, and the stores that set the count or its setup reschedule.
uint32_t TimerG::quiet_events() const {
    if (shadows_pending_) {
        return 0u;
    }
    const uint32_t unmasked = blocks_.irq.imask() | events0_.imask() | events1_.imask();
    const uint32_t held = blocks_.irq.ris() & events0_.ris() & events1_.ris() & ~unmasked;
    const uint32_t compare0 = TimerCounter::arrivals_count_up(setup(), state_) ? kEventCompareUp0 : kEventCompareDown0;
    // Without a CCACT action (a timer that drives no CCP) no event acts.
    const uint32_t acting = (ccact_[0] | ccact_[1]) != 0 ? acting_events(compare0) : 0u;
    return held & (kEventZero | kEventLoad | (3u * compare0)) & ~acting;
}

// The events on which a CCACT action moves a CCP, a compare unit's in the
// direction `compare0` (unit 0's compare event) names.
uint32_t TimerG::acting_events(uint32_t compare0) const {
    uint32_t acting = 0;
    for (uint32_t unit = 0; unit < 2; ++unit) {
        const uint32_t ccact = ccact_[unit];
        acting |= (ccact & kCompareActions) != 0 ? compare0 << unit : 0u;
        acting |= ((ccact >> CCACT_ZACT_SHIFT) & CCACT_ACTION_MASK) != 0 ? kEventZero : 0u;
        acting |= ((ccact >> CCACT_LACT_SHIFT) & CCACT_ACTION_MASK) != 0 ? kEventLoad : 0u;
    }
    return acting;
}

// After a store that may change which events are quiet. The count comes up
// to `now`, but never past the scheduled event, which may be due at `now`
// and not yet run.
void TimerG::look_again_if_quiet_changed(uint32_t quiet_before, Cycles now) {
    if (quiet_events() == quiet_before) {
        return;
    }
    if (running_ && start_events_ == 0 && !edge_advanced_) {
        uint64_t at = advances_by(now);
        if (next_event_ != kNever) {
            at = std::min(at, event_advance_ - 1u);
        }
        state_.value = TimerCounter::value_after(setup(), state_, at - state_advance_);
        state_advance_ = at;
    }
    reschedule();
}

void TimerG::on_event(Cycles now) {
    if (start_events_ != 0) {
        raise(start_events_, now);
        start_events_ = 0;
        reschedule();
        return;
    }
    // The event's advance was worked out when it was scheduled, nothing moved since.
    const uint32_t events = steps_.run_advances(state_, event_advance_ - state_advance_);
    state_advance_ = event_advance_;
    arrive(events, now);
    reschedule();
}

// The counter arrived where it raises `events`: their effects, then the
// shadow registers their events release (from the next counter clock on, so
// this arrival's actions are the old ones).
void TimerG::arrive(uint32_t events, Cycles now) {
    raise(events, now);
    if (shadows_pending_) {
        take_shadows(events);
    }
    if (state_.stopped) {
        ctrctl_ &= ~CTRCTL_EN;  // a one-shot count ends at its zero event
        hold_initial_values();
        drive_ccps(now);
    }
}

void TimerG::raise(uint32_t events, Cycles now) {
    if ((ccact_[0] | ccact_[1]) != 0) {
        apply_actions(events, now);
    }
    blocks_.irq.raise(events);
    events0_.raise(events);
    events1_.raise(events);
    update_line();
    if ((events & events0_.imask()) != 0) {
        fabric_.publish(fpub0_, now);
    }
    if ((events & events1_.imask()) != 0) {
        fabric_.publish(fpub1_, now);
    }
}

// Of the events at one instant, the unit's compare event acts first, then
// load, then zero: the first of them with an action decides the generator.
void TimerG::apply_actions(uint32_t events, Cycles now) {
    for (uint32_t unit = 0; unit < 2; ++unit) {
        const uint32_t ccact = ccact_[unit];
        const std::array<std::pair<uint32_t, uint32_t>, 4> by_priority{{
            {kEventCompareUp0 << unit, CCACT_CUACT_SHIFT},
            {kEventCompareDown0 << unit, CCACT_CDACT_SHIFT},
            {kEventLoad, CCACT_LACT_SHIFT},
            {kEventZero, CCACT_ZACT_SHIFT},
        }};
        for (const auto &[event, shift] : by_priority) {
            const uint32_t action = (ccact >> shift) & CCACT_ACTION_MASK;
            if ((events & event) != 0 && action != 0) {
                generator_[unit] = act(action, generator_[unit]);
                break;
            }
        }
    }
    drive_ccps(now);
}

// Each value waiting in a shadow register whose update event is among
// `events` takes effect: CC by CCUPD, CCACT by CCACTUPD, LOAD at a zero event.
void TimerG::take_shadows(uint32_t events) {
    bool pending = false;
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (shadowed_[unit] && (events & update_events(field(ccctl_[unit], CCCTL_CCUPD_SHIFT), unit)) != 0) {
            cc_[unit] = shadow_[unit];
            shadowed_[unit] = false;
        }
        if (action_shadowed_[unit] && (events & update_events(field(ccctl_[unit], CCCTL_CCACTUPD_SHIFT), unit)) != 0) {
            ccact_[unit] = action_shadow_[unit];
            action_shadowed_[unit] = false;
        }
        pending = pending || shadowed_[unit] || action_shadowed_[unit];
    }
    if (load_shadowed_ && (events & kEventZero) != 0) {
        load_ = load_shadow_;
        load_shadowed_ = false;
    }
    shadows_pending_ = pending || load_shadowed_;
    decode_setup();
}

// A unit's input: the CCP pin IFCTL.ISEL names, inverted under IFCTL.INV.
bool TimerG::unit_input(uint32_t unit) const {
    const uint32_t isel = ifctl_[unit] & IFCTL_ISEL_MASK;
    const uint32_t ccp = isel == IFCTL_ISEL_CCPX_INPUT ? unit : (isel == IFCTL_ISEL_CCPX_INPUT_PAIR ? unit ^ 1u : 0u);
    return ccp_in_[ccp] != ((ifctl_[unit] & IFCTL_INV) != 0);
}

void TimerG::ccp_input(int ccp, bool level, Cycles now) {
    const std::array<bool, 2> before{unit_input(0), unit_input(1)};
    ccp_in_[static_cast<size_t>(ccp) & 1u] = level;
    if (!clock_runs()) {
        return;  // the edge detectors run on the counter clock
    }
    while (next_event_ <= now) {
        on_event(now);  // the count's own events of this instant come first
    }
    uint32_t events = 0;
    for (uint32_t unit = 0; unit < 2; ++unit) {
        if (const bool input = unit_input(unit); input != before[unit]) {
            events |= input_edge(unit, input, now);
        }
    }
    if (events != 0) {
        arrive(events, now);
        reschedule();
    }
}

// An edge of unit `unit`'s input: a capture (CCOND) and, for the unit the
// counter takes its conditions from, a zero, load or advance of the count.
// Returns the events raised.
uint32_t TimerG::input_edge(uint32_t unit, bool rising, Cycles now) {
    const uint32_t ccctl = ccctl_[unit];
    uint32_t events = 0;
    if ((ccctl & CCCTL_COC_MASK) == CCCTL_COC_CAPTURE && edge_meets(ccctl & CCCTL_CCOND_MASK, rising)) {
        cc_[unit] = count(now);
        const bool up = TimerCounter::arrivals_count_up(setup(), state_);
        events |= (up ? kEventCompareUp0 : kEventCompareDown0) << unit;
    }
    if (!running_) {
        return events;
    }
    const bool zeroes = field(ctrctl_, CTRCTL_CZC_SHIFT) == unit && edge_meets(field(ccctl, CCCTL_ZCOND_SHIFT), rising);
    const bool loads = field(ctrctl_, CTRCTL_CLC_SHIFT) == unit && edge_meets(field(ccctl, CCCTL_LCOND_SHIFT), rising);
    if (zeroes || loads) {
        // Set by the hardware, the counter meets the condition of its value, as at an enabling write.
        state_ = TimerCounter::start(setup(), zeroes ? 0u : setup().load);
        restart_clock(now);
        events |= TimerCounter::events_at_start(setup(), state_);
    } else if (edge_advanced_ && field(ctrctl_, CTRCTL_CAC_SHIFT) == unit &&
               edge_meets(field(ccctl, CCCTL_ACOND_SHIFT), rising)) {
        events |= TimerCounter::run_advances(setup(), state_, 1);
    }
    return events;
}

// While the counter is disabled each generator holds OCTL.CCPIV.
void TimerG::hold_initial_values() {
    for (size_t unit = 0; unit < generator_.size(); ++unit) {
        generator_[unit] = (octl_[unit] & OCTL_CCPIV) != 0;
    }
}

void TimerG::drive_ccps(Cycles now) {
    if (pins_ == nullptr) {
        return;
    }
    for (uint32_t unit = 0; unit < 2; ++unit) {
        const bool level = generator_[unit] != ((octl_[unit] & OCTL_CCPOINV) != 0);
        pins_->set_ccp_output(2 * instance_.ccp_timer + static_cast<int>(unit), ((ccpd_ >> unit) & 1u) != 0, level,
                              now);
    }
}

void TimerG::update_line() { nvic_.set_line(instance_.irq, blocks_.irq.mis() != 0); }

void TimerG::clocks_changed(Cycles now) {
    const Rate next = rate();
    const bool runs = (ctrctl_ & CTRCTL_EN) != 0 && clock_runs() && !state_.stopped;
    if (runs == running_ && next.num == rate_.num && next.den == rate_.den) {
        return;  // not this timer's clock: its count keeps its phase
    }
    resync(now);
    restart_clock(now);
    reschedule();
}

uint32_t TimerG::read(uint32_t address, Cycles now) {
    if (uint32_t value = 0; blocks_.read(address, value, now)) {
        update_line();  // an IIDX read takes an event off
        return value;
    }
    if (events0_.holds(address)) {
        return events0_.read(address);
    }
    if (events1_.holds(address)) {
        return events1_.read(address);
    }
    return read_register(address, now);
}

uint32_t TimerG::read_register(uint32_t address, Cycles now) {
    const uint32_t offset = address - instance_.base;
    switch (offset) {
        case CTR:
            return count(now);
        case CTRCTL:
            return ctrctl_;
        case LOAD:
            return load_;
        case CLKSEL:
            return clksel_;
        case CLKDIV:
            return clkdiv_;
        case CPS:
            return cps_;
        case CCLKCTL:
            return cclkctl_;
        case CC_0:
            return cc_[0];
        case CC_1:
            return cc_[1];
        case CCCTL_0:
            return ccctl_[0];
        case CCCTL_1:
            return ccctl_[1];
        case FPUB_0:
            return fpub0_;
        case FPUB_1:
            return fpub1_;
        case CCPD:
            return ccpd_;
        case OCTL_0:
        case OCTL_1:
            return octl_[offset == OCTL_0 ? 0 : 1];
        case CCACT_0:
        case CCACT_1:
            return ccact_[offset == CCACT_0 ? 0 : 1];
        case IFCTL_0:
        case IFCTL_1:
            return ifctl_[offset == IFCTL_0 ? 0 : 1];
        case GCTL:
            return gctl_;
        case PDBGCTL:
            return pdbgctl_;
        case FSUB_0:
        case FSUB_1:
        case ODIS:
            return 0u;  // held at their reset values (write_zero_only)
        default:
            report_unimplemented(address, false);
            return 0;
    }
}

// Every store may change which events are quiet: a mask, a status, an
// action, a value into a shadow register. A store to CTR needs no second
// look: it reschedules from the new count at `now`, with the quiet events of
// that count, which is all looking again would do (a frame time-out restarted
// at every clock edge stores CTR that often).
void TimerG::write(uint32_t address, uint32_t value, Cycles now) {
    if (address == instance_.base + CTR) {
        write_counter(address, value, now);
        return;
    }
    const uint32_t quiet = quiet_events();
    if (blocks_.write(address, value, now, [this, now] {
            reset_registers();
            drive_ccps(now);
        })) {
        update_line();
    } else if (events0_.holds(address)) {
        events0_.write(address, value);
    } else if (events1_.holds(address)) {
        events1_.write(address, value);
    } else {
        write_register(address, value, now);
    }
    look_again_if_quiet_changed(quiet, now);
}

// A CTR store, through the power gate like any other: the count's clock
// starts over with the new value.
void TimerG::write_counter(uint32_t address, uint32_t value, Cycles now) {
    if (blocks_.write(address, value, now, [] {})) {
        update_line();  // unpowered: reported, ignored, as any store the blocks take
        return;
    }
    state_ = TimerCounter::start(setup(), value & CTR_CCTR_MASK);
    restart_clock(now);
    reschedule();
}

void TimerG::write_register(uint32_t address, uint32_t value, Cycles now) {
    const uint32_t offset = address - instance_.base;
    switch (offset) {
        case CTRCTL:
            write_counter_control(value, now);
            return;
        case CC_0:
        case CC_1:
            write_compare_value(offset == CC_0 ? 0u : 1u, value, now);
            return;
        case LOAD:
            write_load(value, now);
            return;
        case CLKSEL:
        case CLKDIV:
        case CPS:
        case CCLKCTL:
            write_clock(offset, value, now);
            return;
        case CCCTL_0:
        case CCCTL_1:
            write_compare_control(offset == CCCTL_0 ? 0u : 1u, value, now);
            return;
        case FPUB_0:
            fpub0_ = EventFabric::stored_channel(address, value);
            return;
        case FPUB_1:
            fpub1_ = EventFabric::stored_channel(address, value);
            return;
        case CCPD:
        case OCTL_0:
        case OCTL_1:
        case CCACT_0:
        case CCACT_1:
            write_ccp(offset, value, now);
            return;
        case IFCTL_0:
        case IFCTL_1:
            write_input_control(offset == IFCTL_0 ? 0u : 1u, value);
            return;
        case GCTL:
            write_global_control(value);
            return;
        case PDBGCTL:
            write_debug_control(value);
            return;
        case FSUB_0:
        case FSUB_1:
        case ODIS:
            write_zero_only(address, value);
            return;
        default:
            report_unimplemented(address, true, value);
            return;
    }
}

void TimerG::write_counter_control(uint32_t value, Cycles now) {
    const uint32_t address = instance_.base + CTRCTL;
    check_fields(address, value, kCtrctlFields);
    const uint32_t repeat = value & CTRCTL_REPEAT_MASK;
    const uint32_t cvae = value & CTRCTL_CVAE_MASK;
    // A reserved encoding, or conditions from a unit this part lacks or from QEI.
    const bool other_units = field(value, CTRCTL_CLC_SHIFT) > 1u || field(value, CTRCTL_CAC_SHIFT) > 1u ||
                             field(value, CTRCTL_CZC_SHIFT) > 1u;
    if ((repeat != 0 && repeat != CTRCTL_REPEAT_1 && repeat != CTRCTL_REPEAT_3) ||
        (value & CTRCTL_CM_MASK) == CTRCTL_CM_MASK || cvae == CTRCTL_CVAE_MASK || other_units) {
        report_unimplemented(address, true, value);
    }
    const bool enabling = (ctrctl_ & CTRCTL_EN) == 0 && (value & CTRCTL_EN) != 0;
    resync(now);
    const bool was_edge_advanced = edge_advanced_;
    ctrctl_ = value;
    decode_setup();
    if (was_edge_advanced != edge_advanced_) {
        restart_clock(now);  // the counter clock's advances count again from here, or no longer
    }
    if (enabling) {
        // CVAE: an enabling write starts from LOAD, the count as it is, or zero.
        const uint32_t start = cvae == CTRCTL_CVAE_ZERO ? 0u : (cvae == CTRCTL_CVAE_NOCHANGE ? state_.value : load_);
        state_ = TimerCounter::start(setup(), start);
        start_events_ = TimerCounter::events_at_start(setup(), state_);
        restart_clock(now);
    } else if (setup().mode != CountMode::kUpDown) {
        state_.up = setup().mode == CountMode::kUp;  // an up/down count keeps its direction
    }
    if ((value & CTRCTL_EN) == 0) {
        hold_initial_values();
        drive_ccps(now);
    }
    reschedule();
}

void TimerG::write_clock(uint32_t offset, uint32_t value, Cycles now) {
    const uint32_t address = instance_.base + offset;
    resync(now);
    switch (offset) {
        case CLKSEL:
            clksel_ = value;
            if (value != 0 && value != CLKSEL_LFCLK_SEL && value != CLKSEL_MFCLK_SEL && value != CLKSEL_BUSCLK_SEL) {
                report_unimplemented(address, true, value);  // one source at a time, and only these three
            }
            break;
        case CLKDIV:
            clkdiv_ = value;
            check_fields(address, value, 7u);
            break;
        case CPS:
            cps_ = value;
            check_fields(address, value, 0xFFu);
            break;
        default:
            cclkctl_ = value;
            check_fields(address, value, CCLKCTL_CLKEN);
            break;
    }
    restart_clock(now);
    reschedule();
}

// An update method the timer has: none but "at once" on the basic timers.
bool TimerG::has_update_method(uint32_t method) const {
    return method == UPDATE_IMMEDIATELY || (instance_.shadows && method <= UPDATE_ZERO_LOAD_EVT);
}

void TimerG::write_compare_control(uint32_t unit, uint32_t value, Cycles now) {
    // The conditions act on the unit's input edges (input_edge); ACOND's
    // level mode (count while the input is high) and the reserved encodings
    // are refused, as are the update methods the timer lacks.
    const uint32_t address = instance_.base + (unit == 0 ? CCCTL_0 : CCCTL_1);
    const bool reserved_condition =
        (value & CCCTL_CCOND_MASK) > CCCTL_COND_EDGE || field(value, CCCTL_ACOND_SHIFT) > CCCTL_COND_EDGE ||
        field(value, CCCTL_LCOND_SHIFT) > CCCTL_COND_EDGE || field(value, CCCTL_ZCOND_SHIFT) > CCCTL_COND_EDGE;
    if ((value & ~kCcctlFields) != 0 || reserved_condition || !has_update_method(field(value, CCCTL_CCUPD_SHIFT)) ||
        !has_update_method(field(value, CCCTL_CCACTUPD_SHIFT))) {
        report_unimplemented(address, true, value);
    }
    resync(now);
    const bool was_edge_advanced = edge_advanced_;
    ccctl_[unit] = value;
    decode_setup();
    if (was_edge_advanced != edge_advanced_) {
        restart_clock(now);
    }
    reschedule();
}

// A CC write: captured values and compare values alike, through the shadow
// register while CCUPD names an update event (a compare unit's only).
void TimerG::write_compare_value(uint32_t unit, uint32_t value, Cycles now) {
    check_fields(instance_.base + (unit == 0 ? CC_0 : CC_1), value, CTR_CCTR_MASK);
    const uint32_t ccctl = ccctl_[unit];
    if ((ccctl & CCCTL_COC_MASK) == CCCTL_COC_COMPARE && (ccctl & CCCTL_CCUPD_MASK) != 0) {
        shadow_[unit] = value & CTR_CCTR_MASK;
        shadowed_[unit] = shadows_pending_ = true;
        return;
    }
    resync(now);
    cc_[unit] = value & CTR_CCTR_MASK;
    decode_setup();
    reschedule();
}

// A LOAD write: through the shadow register under GCTL.SHDWLDEN.
void TimerG::write_load(uint32_t value, Cycles now) {
    check_fields(instance_.base + LOAD, value, CTR_CCTR_MASK);
    if ((gctl_ & GCTL_SHDWLDEN) != 0) {
        load_shadow_ = value & CTR_CCTR_MASK;
        load_shadowed_ = shadows_pending_ = true;
        return;
    }
    resync(now);
    load_ = value & CTR_CCTR_MASK;
    decode_setup();
    reschedule();
}

// The input's source is one of the timer's CCP pins; a store that changes
// what a unit sees is no edge of its input.
void TimerG::write_input_control(uint32_t unit, uint32_t value) {
    ifctl_[unit] = value;
    if ((value & ~kIfctlFields) != 0 || (value & IFCTL_ISEL_MASK) > IFCTL_ISEL_CCP0_INPUT) {
        report_unimplemented(instance_.base + (unit == 0 ? IFCTL_0 : IFCTL_1), true, value);
    }
}

void TimerG::write_global_control(uint32_t value) {
    gctl_ = instance_.shadows ? value & GCTL_SHDWLDEN : 0u;
    if (value != gctl_) {
        report_unimplemented(instance_.base + GCTL, true, value);  // no shadow load on a basic timer
    }
}

// Kept: a debugger's halt stops no simulated clock, so when the timer would
// stop is never asked.
void TimerG::write_debug_control(uint32_t value) {
    pdbgctl_ = value & (PDBGCTL_FREE | PDBGCTL_SOFT);
    check_fields(instance_.base + PDBGCTL, value, PDBGCTL_FREE | PDBGCTL_SOFT);
}

void TimerG::write_ccp(uint32_t offset, uint32_t value, Cycles now) {
    const uint32_t address = instance_.base + offset;
    switch (offset) {
        case CCPD:
            ccpd_ = value & kCcpdFields;
            check_fields(address, value, kCcpdFields);
            break;
        case OCTL_0:
        case OCTL_1:
            octl_[offset == OCTL_0 ? 0 : 1] = value;
            check_fields(address, value, kOctlFields);
            if ((value & OCTL_CCPO_MASK) != OCTL_CCPO_FUNCVAL) {
                report_unimplemented(address, true, value);  // an output source other than the generator
            }
            if ((ctrctl_ & CTRCTL_EN) == 0) {
                hold_initial_values();
            }
            break;
        default: {
            const uint32_t unit = offset == CCACT_0 ? 0u : 1u;
            check_fields(address, value, kCcactFields);
            if ((ccctl_[unit] & CCCTL_CCACTUPD_MASK) != 0) {
                action_shadow_[unit] = value & kCcactFields;  // taken at CCACTUPD's event
                action_shadowed_[unit] = shadows_pending_ = true;
                return;
            }
            ccact_[unit] = value & kCcactFields;
            break;
        }
    }
    drive_ccps(now);
}

void TimerG::write_zero_only(uint32_t address, uint32_t value) {
    if (value != 0) {
        report_unimplemented(address, true, value);
    }
}

}  // namespace vboard
