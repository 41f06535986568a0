// A general-purpose timer (TIMG0, TIMG1, TIMG2, TIMG4 on this part: all of
// one kind) in its timer modes: down, up and up/down counting, periodic or
// one-shot, the zero, load and compare (CCD/CCU, two units) events into
// CPU_INT and both event-publication blocks, from BUSCLK (32 MHz), MFCLK
// (4 MHz, when SYSCTL's MCLKCFG.USEMFTICK runs it) or LFCLK (32.768 kHz),
// divided by CLKDIV.RATIO + 1 and prescaled by CPS.PCNT + 1. How the counter
// moves is timer_counter.h.
//
// An event stays raised, and the timer's interrupt line high while it is
// unmasked, until software acknowledges it by reading IIDX or writing ICLR: a
// handler that does neither is entered again at once. An event unmasked in
// GEN_EVENT0 (GEN_EVENT1) sends a pulse on FPUB_0's (FPUB_1's) channel.
//
// Each unit's CCP pin as an output (CCPD): the signal generator set, cleared
// or toggled by the zero, load and the unit's compare events (CCACT; where
// several coincide the compare event's action wins, then load, then zero),
// held at OCTL.CCPIV while the counter is disabled, inverted by
// OCTL.CCPOINV, on every pin the IOMUX gives that CCP (connect_pins).
//
// Each unit's input (IFCTL: its own CCP pin, the other unit's, or CCP0's,
// optionally inverted), as the port's synchroniser delivers the pins
// (ccp_input): an edge CCCTL.CCOND names captures the count into CC and
// raises the unit's CCD (counting down) or CCU (counting up) event; the
// units CTRCTL.CZC, CLC and CAC name zero the counter, load it with LOAD
// (raising the zero or load event) or advance it by one (ACOND: the counter
// then moves on those edges alone, not on its clock).
//
// The shadow registers of the timers that have them (TIMG4): CC and CCACT
// writes take effect at the event CCCTL.CCUPD / CCACTUPD names (zero, the
// unit's compare down or up, zero or load), LOAD writes under
// GCTL.SHDWLDEN at the next zero event.
//
// Input filters, other input and output sources, ODIS, triggers, QEI,
// faults and the other update methods are not modelled: a field that asks
// for one is reported as unimplemented, naming the register and value, and
// does nothing.
// Where the counter's clock phase is not the vendor's to say, a write that
// sets the counter or its clock restarts the count's clock at that instant.
#pragma once
#include <array>
#include <cstdint>

#include "mcu/cpu_int_block.h"
#include "mcu/event_fabric.h"
#include "mcu/event_source.h"
#include "mcu/gpio_port.h"
#include "mcu/nvic.h"
#include "mcu/peripheral_blocks.h"
#include "mcu/peripheral_clocks.h"
#include "mcu/timer_counter.h"
#include "regs/memory_map.h"

namespace vboard {

struct TimerGInstance {
    const char *name;
    uint32_t base;
    int irq;
    int ccp_timer;  // its place in the CCP channels' numbering (ccp_pins.h)
    bool shadows;   // shadow load and shadow compare/action registers
};

// The part's general-purpose timers, from its device header.
// TIMG4 is of the kind with shadow registers (TI's example of the shadow
// features runs on it); the others are the basic kind.
inline constexpr TimerGInstance kTimg0{"TIMG0", mspm0::TIMG0_BASE, 16, 0, false};
inline constexpr TimerGInstance kTimg1{"TIMG1", mspm0::TIMG1_BASE, 2, 1, false};
inline constexpr TimerGInstance kTimg2{"TIMG2", mspm0::TIMG2_BASE, 18, 2, false};
inline constexpr TimerGInstance kTimg4{"TIMG4", mspm0::TIMG4_BASE, 20, 3, true};

class TimerG final : public EventSource {
public:
    static constexpr uint32_t kWindow = 0x2000u;
    // The events a timer in timer mode raises (CPU_INT and GEN_EVENT bits).
    static constexpr uint32_t kModelledEvents =
        kEventZero | kEventLoad | (3u * kEventCompareDown0) | (3u * kEventCompareUp0);

    // `mclkcfg`: SYSCTL's MCLKCFG, read for whether MFCLK runs.
    TimerG(Nvic &nvic, EventFabric &fabric, const uint32_t &mclkcfg, const TimerGInstance &instance = kTimg0);
    void reset();
    // The port whose pins carry this timer's CCPs.
    void connect_pins(GpioPort &pins) { pins_ = &pins; }
    // The clocks of the power mode (SYSCTL's); without them, those of RUN.
    void connect_clocks(const PeripheralClocks &clocks) { clocks_ = &clocks; }

    const TimerGInstance &instance() const { return instance_; }
    int irq() const { return instance_.irq; }
    uint32_t read(uint32_t address, Cycles now);
    void write(uint32_t address, uint32_t value, Cycles now);
    // SYSCTL changed a clock (MFCLK's enable, the power mode): a count on a
    // clock that changed goes on from its value at the new rate, or holds.
    void clocks_changed(Cycles now);
    // The synchronised level of the timer's CCP pin `ccp` (0 or 1) changed.
    void ccp_input(int ccp, bool level, Cycles now);

    Cycles next_event() const override { return next_event_; }
    void on_event(Cycles now) override;

    bool running() const { return running_; }
    uint32_t count(Cycles now) const;

private:
    // A counter clock period of num / den CPU cycles.
    struct Rate {
        uint64_t num = 1;
        uint64_t den = 1;
    };

    void reset_registers();
    const CounterSetup &setup() const { return steps_.setup(); }
    uint64_t advances_by(Cycles now) const;
    Cycles time_of(uint64_t advance) const;
    bool clock_runs() const;
    Rate rate() const;
    void decode_setup();
    void resync(Cycles now);
    void restart_clock(Cycles now);
    uint32_t quiet_events() const;
    uint32_t acting_events(uint32_t compare0) const;
    void look_again_if_quiet_changed(uint32_t quiet_before, Cycles now);
    void reschedule();
    void raise(uint32_t events, Cycles now);
    void update_line();
    uint32_t read_register(uint32_t address, Cycles now);
    void write_register(uint32_t address, uint32_t value, Cycles now);
    void write_counter(uint32_t address, uint32_t value, Cycles now);
    void write_counter_control(uint32_t value, Cycles now);
    void write_clock(uint32_t offset, uint32_t value, Cycles now);
    void write_compare_control(uint32_t unit, uint32_t value, Cycles now);
    void write_zero_only(uint32_t address, uint32_t value);
    void write_ccp(uint32_t offset, uint32_t value, Cycles now);
    void write_input_control(uint32_t unit, uint32_t value);
    void write_global_control(uint32_t value);
    void write_debug_control(uint32_t value);
    void write_compare_value(uint32_t unit, uint32_t value, Cycles now);
    void write_load(uint32_t value, Cycles now);
    bool has_update_method(uint32_t method) const;
    void arrive(uint32_t events, Cycles now);
    bool unit_input(uint32_t unit) const;
    uint32_t input_edge(uint32_t unit, bool rising, Cycles now);
    void apply_actions(uint32_t events, Cycles now);
    void hold_initial_values();
    void take_shadows(uint32_t events);
    void drive_ccps(Cycles now);

    Nvic &nvic_;
    EventFabric &fabric_;
    const uint32_t &mclkcfg_;
    const PeripheralClocks *clocks_;
    TimerGInstance instance_;
    PeripheralBlocks blocks_;  // CPU_INT and the power/reset block
    CpuIntBlock events0_;      // GEN_EVENT0, route 1 to FPUB_0
    CpuIntBlock events1_;      // GEN_EVENT1, route 2 to FPUB_1
    uint32_t clksel_ = 0;
    uint32_t clkdiv_ = 0;
    uint32_t cps_ = 0;
    uint32_t cclkctl_ = 0;
    uint32_t ctrctl_ = 0;
    uint32_t load_ = 0;
    std::array<uint32_t, 2> cc_{};
    std::array<uint32_t, 2> ccctl_{};
    GpioPort *pins_ = nullptr;
    uint32_t ccpd_ = 0;
    std::array<uint32_t, 2> octl_{};
    std::array<uint32_t, 2> ccact_{};
    std::array<bool, 2> generator_{};  // the signal generators' values
    std::array<uint32_t, 2> ifctl_{};
    std::array<bool, 2> ccp_in_{};  // the CCP pins' synchronised levels
    uint32_t gctl_ = 0;
    uint32_t pdbgctl_ = 0;
    // Values written under an update method, waiting for its event.
    std::array<uint32_t, 2> shadow_{};  // CC, under CCCTL.CCUPD
    std::array<bool, 2> shadowed_{};
    std::array<uint32_t, 2> action_shadow_{};  // CCACT, under CCCTL.CCACTUPD
    std::array<bool, 2> action_shadowed_{};
    uint32_t load_shadow_ = 0;  // LOAD, under GCTL.SHDWLDEN
    bool load_shadowed_ = false;
    bool shadows_pending_ = false;  // any of the three
    bool edge_advanced_ = false;    // the counter advances on input edges, not its clock
    uint32_t fpub0_ = 0;
    uint32_t fpub1_ = 0;
    CounterSteps steps_;  // the setup, and the count's last steps for it
    CounterState state_;
    bool running_ = false;
    Rate rate_;
    Cycles origin_ = 0;           // when advance 0 of the counter clock fell
    uint64_t state_advance_ = 0;  // the advance at which state_ holds
    uint64_t event_advance_ = 0;  // the advance of the next event
    uint32_t start_events_ = 0;   // raised by an enabling write, due at its instant
    Cycles next_event_ = kNever;
};

}  // namespace vboard
