#include "mcu/sysctl_fcc.h"

#include <algorithm>

#include "mcu/lfclk.h"
#include "mcu/unimplemented.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"

namespace vboard {

using namespace mspm0::sysctl;

static_assert(SysctlFcc::kFields == (GENCLKCFG_FCCSELCLK_MASK | GENCLKCFG_FCCTRIGSRC_LFCLK |
                                     GENCLKCFG_FCCLVLTRIG_LEVEL | GENCLKCFG_FCCTRIGCNT_MASK));

void SysctlFcc::reset() {
    started_ = false;
    first_ = periods_ = 0;
    ends_at_ = 0;
}

bool SysctlFcc::owns(uint32_t offset) { return offset == FCC || offset == FCCCMD; }

uint32_t SysctlFcc::read(uint32_t address, Cycles now) const {
    if (address - mspm0::SYSCTL_BASE == FCC) {
        return count(now) & FCC_DATA_MASK;
    }
    report_unimplemented(address, false);  // FCCCMD is write-only
    return 0;
}

void SysctlFcc::write(uint32_t address, uint32_t value, Cycles now) {
    if (address - mspm0::SYSCTL_BASE != FCCCMD) {
        report_unimplemented(address, true, value);  // FCC is read-only
        return;
    }
    if ((value & FCCCMD_KEY_MASK) != FCCCMD_KEY) {
        return;  // without its key the command does nothing
    }
    if ((value & ~(FCCCMD_KEY_MASK | FCCCMD_GO)) != 0) {
        report_unimplemented(address, true, value);
        return;
    }
    if ((value & FCCCMD_GO) != 0) {
        start(address, value, now);
    }
}

// Only the settings whose count follows from the models' exact clocks start
// a capture; any other is reported and starts none. Restarting a running
// capture is reported too: TI does not say whether it restarts or is ignored.
void SysctlFcc::start(uint32_t address, uint32_t value, Cycles now) {
    const uint32_t clock = genclkcfg_ & GENCLKCFG_FCCSELCLK_MASK;
    const bool counted_runs_at_32mhz =
        (clock == GENCLKCFG_FCCSELCLK_SYSOSC && (sysosccfg_ & SYSOSCCFG_FREQ_MASK) == 0) ||
        (clock == GENCLKCFG_FCCSELCLK_MCLK && (sysosccfg_ & SYSOSCCFG_FREQ_MASK) == 0 &&
         (mclkcfg_ & (MCLKCFG_MDIV_MASK | MCLKCFG_USELFCLK)) == 0);
    const bool lfclk_edges =
        (genclkcfg_ & GENCLKCFG_FCCTRIGSRC_LFCLK) != 0 && (genclkcfg_ & GENCLKCFG_FCCLVLTRIG_LEVEL) == 0;
    if (!counted_runs_at_32mhz || !lfclk_edges || running(now)) {
        report_unimplemented(address, true, value);
        return;
    }
    started_ = true;
    first_ = lfclk::next_edge_after(now);
    periods_ = ((genclkcfg_ & GENCLKCFG_FCCTRIGCNT_MASK) >> GENCLKCFG_FCCTRIGCNT_SHIFT) + 1u;
    ends_at_ = lfclk::edge(first_ + periods_);
}

// The counted clock's edges (one a CPU cycle) from the window's first LFCLK
// edge up to `now` or the window's end.
uint32_t SysctlFcc::count(Cycles now) const {
    if (!started_) {
        return 0;
    }
    const Cycles begin = lfclk::edge(first_);
    const Cycles end = std::min(now, ends_at_);
    return end > begin ? static_cast<uint32_t>(end - begin) : 0u;
}

void SysctlFcc::check_genclkcfg(uint32_t address, uint32_t value, Cycles now) const {
    if (running(now) && ((value ^ genclkcfg_) & kFields) != 0) {
        report_unimplemented(address, true, value);  // the counter's settings changed under a capture
    }
}

}  // namespace vboard
