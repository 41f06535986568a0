// The image's cycle model against TI's own figure: a 4-cycle SUBS/NOP/BHS
// loop (the shape of TI's delay loop) run from flash for N cycles takes N
// within 0.1 %, with CPUSS.CTL at its reset setting; without the instruction
// cache every pass waits for flash once more. SysTick, counting the CPU
// clock, times the loop from inside the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "regs/cpuss.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "support/thumb_program.h"
#include "support/timer_program.h"

namespace {

using vboard::testing::Store;
using vboard::testing::ThumbProgram;
namespace scs = mspm0::scs;
namespace cpuss = mspm0::cpuss;

constexpr uint32_t kElapsed = 0x20000000u;

struct LoopCase {
    const char *name;
    uint32_t ctl;
    uint32_t cycles;  // asked for: passes = cycles / 4
    double cycles_per_pass;
};

const LoopCase kLoopCases[] = {
    {"reset_setting_takes_four_cycles_a_pass", cpuss::CTL_RESET, 16'000'000, 4.0},
    {"without_the_cache_the_branch_back_waits_for_flash", cpuss::CTL_PREFETCH | cpuss::CTL_LITEN, 8'000'000, 5.0},
};

std::string delay_loop_program(const LoopCase &c) {
    ThumbProgram p;
    vboard::testing::emit_store(p, Store{mspm0::CPUSS_BASE + cpuss::CTL, c.ctl});
    vboard::testing::emit_store(p, Store{scs::SYST_RVR, scs::SYST_RVR_RELOAD_MASK});
    vboard::testing::emit_store(p, Store{scs::SYST_CVR, 0});
    vboard::testing::emit_store(p, Store{scs::SYST_CSR, scs::SYST_CSR_ENABLE | scs::SYST_CSR_CLKSOURCE});
    p.load(3, scs::SYST_CVR);
    p.load(0, c.cycles / 4u);
    p.ldr(4, 3, 0);  // SysTick counts down from here
    const uint32_t loop = p.here();
    p.subs(0, 1);
    p.nop();
    p.bhs(loop);
    p.ldr(5, 3, 0);
    p.subs_registers(4, 4, 5);  // modulo the counter's 24 bits: the test masks
    p.load(6, kElapsed);
    p.str(4, 6, 0);
    const uint32_t end = p.here();
    p.wfi();
    p.b(end);
    return p.write(std::string("delay_loop_") + c.name);
}

class DelayLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DelayLoop, TakesItsCyclesWithinATenthOfAPercent) {
    const LoopCase &c = GetParam();
    vboard::BoardOptions options;
    options.image_path = delay_loop_program(c);
    vboard::Board board(options);
    board.power_on();
    board.run_until(static_cast<vboard::Cycles>(c.cycles * c.cycles_per_pass / 4.0 * 1.01) + 1000);
    ASSERT_FALSE(board.halted()) << board.halt_reason();
    uint32_t elapsed = 0;
    board.emulator()->read_memory(kElapsed, &elapsed, sizeof elapsed);
    elapsed &= scs::SYST_RVR_RELOAD_MASK;  // the first read may come before the first reload
    const double expected = c.cycles * c.cycles_per_pass / 4.0;
    EXPECT_NEAR(elapsed, expected, expected * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Image, DelayLoop, ::testing::ValuesIn(kLoopCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
