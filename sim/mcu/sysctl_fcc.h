// SYSCTL's frequency clock counter (FCC): software checks one clock against
// another with it. A start (FCCCMD GO with its key) counts the rising edges
// of the selected clock (GENCLKCFG.FCCSELCLK) over a window of trigger-clock
// periods (FCCTRIGCNT + 1 periods of LFCLK, rising edge to rising edge,
// beginning at the first LFCLK rising edge after the start); CLKSTATUS.FCCDONE
// rises at the window's end and FCC holds the count.
//
// The models' clocks are exact (SYSOSC and MCLK at 32 MHz, one edge per CPU
// cycle; LFCLK at 32.768 kHz, a rising edge every 976.5625 cycles from the
// simulation's power-up), so the count is exact too: the edges of the
// counted clock in the window, 1953 or 1954 over two LFCLK periods, by where
// the window falls between the counted clock's edges.
//
// The count needs no timed event: FCC and FCCDONE are worked out from the
// time of the read. What the counter does not model is reported at the start:
// FCC_IN as clock or trigger, CLK_OUT as the counted clock, the level
// trigger, SYSOSC away from its 32 MHz base, MCLK divided or from LFCLK, a
// start while a capture runs.
#pragma once
#include <cstdint>

#include "mcu/sim_time.h"

namespace vboard {

class SysctlFcc {
public:
    // The SYSCTL registers the counter takes its settings from.
    SysctlFcc(const uint32_t &genclkcfg, const uint32_t &sysosccfg, const uint32_t &mclkcfg)
        : genclkcfg_(genclkcfg), sysosccfg_(sysosccfg), mclkcfg_(mclkcfg) {}

    // GENCLKCFG's fields of the counter.
    static constexpr uint32_t kFields = 0x1F3F0000u;  // FCCTRIGCNT, FCCLVLTRIG, FCCTRIGSRC, FCCSELCLK

    void reset();
    // FCC and FCCCMD, by offset from the SYSCTL base.
    static bool owns(uint32_t offset);
    uint32_t read(uint32_t address, Cycles now) const;
    void write(uint32_t address, uint32_t value, Cycles now);
    // A store of `value` to GENCLKCFG, before it takes effect: the FCC's
    // fields may not change under a running capture.
    void check_genclkcfg(uint32_t address, uint32_t value, Cycles now) const;

    // CLKSTATUS.FCCDONE: a capture has ended since the last start.
    bool done(Cycles now) const { return started_ && now >= ends_at_; }
    bool running(Cycles now) const { return started_ && now < ends_at_; }

private:
    void start(uint32_t address, uint32_t value, Cycles now);
    uint32_t count(Cycles now) const;

    const uint32_t &genclkcfg_;
    const uint32_t &sysosccfg_;
    const uint32_t &mclkcfg_;
    bool started_ = false;
    // The window in LFCLK periods from power-up: [first_, first_ + periods_).
    uint64_t first_ = 0;
    uint64_t periods_ = 0;
    Cycles ends_at_ = 0;  // the first cycle at or after the window's end
};

}  // namespace vboard
