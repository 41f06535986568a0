// The core sleeps as a Cortex-M0+ does: WFI and WFE with the event register,
// SEV, and SCB SCR's SLEEPONEXIT, SEVONPEND and SLEEPDEEP. Small programs of
// the tests' own sleep in a loop while TIMG0 raises a load event every
// 1000 cycles; what each sleep lets through is counted.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "board/board.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"
#include "regs/timer.h"
#include "support/thumb_program.h"
#include "support/timer_program.h"

namespace {

using vboard::Board;
using vboard::BoardOptions;
using vboard::Cycles;
using vboard::testing::kTimerBase;
using vboard::testing::kTimerException;
using vboard::testing::kTimerIrqBit;
using vboard::testing::kTimerPeriod;
using vboard::testing::kTimerStart;
using vboard::testing::Store;
using vboard::testing::ThumbProgram;
namespace scs = mspm0::scs;

constexpr uint32_t kCounter = 0x20000000u;
constexpr uint32_t kNoScr = 0;
constexpr int kEvents = 10;
constexpr int kBusy = -1;  // the loop runs on without sleeping

enum class Instruction { kWfi, kWfe, kSevWfe };

struct SleepCase {
    const char *name;
    Instruction sleep;
    bool masked;  // PRIMASK set: no handler runs; each pass acknowledges the event itself
    uint32_t scr;
    int passes_per_event;
    int handlers_per_event;
};

const SleepCase kSleepCases[] = {
    {"wfi_wakes_once_per_interrupt", Instruction::kWfi, false, kNoScr, 1, 1},
    // The handler's return sets the event register: the next WFE returns at once.
    {"wfe_wakes_for_the_interrupt_and_again_for_its_return", Instruction::kWfe, false, kNoScr, 2, 1},
    {"wfe_after_sev_never_sleeps", Instruction::kSevWfe, false, kNoScr, kBusy, 1},
    {"wfi_with_primask_wakes_on_pending", Instruction::kWfi, true, kNoScr, 1, 0},
    {"wfe_with_primask_sleeps_through_a_masked_interrupt", Instruction::kWfe, true, kNoScr, 0, 0},
    {"wfe_with_sevonpend_wakes_on_a_masked_interrupt", Instruction::kWfe, true, scs::SCB_SCR_SEVONPEND, 1, 0},
    // Every return to thread mode sleeps again: the thread never passes its WFI.
    {"sleeponexit_keeps_the_thread_asleep", Instruction::kWfi, false, scs::SCB_SCR_SLEEPONEXIT, 0, 1},
};

// cpsid (masked); SCR; the timer; then a loop of the sleep instruction that
// counts its passes in SRAM (acknowledging the event itself when masked).
std::string sleep_program(const SleepCase &c) {
    ThumbProgram p;
    if (c.masked) {
        p.cpsid();
    }
    vboard::testing::emit_store(p, Store{scs::SCB_SCR, c.scr});
    vboard::testing::emit_timer_set_up(p);
    p.movs(5, 0);
    p.load(3, kTimerBase + mspm0::timer::IIDX);
    p.load(4, scs::NVIC_ICPR);
    p.load(6, kCounter);
    p.load(7, kTimerIrqBit);
    vboard::testing::emit_store(p, kTimerStart);
    const uint32_t loop = p.here();
    if (c.sleep == Instruction::kSevWfe) {
        p.sev();
    }
    c.sleep == Instruction::kWfi ? p.wfi() : p.wfe();
    if (c.masked) {
        p.ldr(0, 3, 0);
        p.str(7, 4, 0);
    }
    p.adds(5, 1);
    p.str(5, 6, 0);
    p.b(loop);
    vboard::testing::emit_timer_handler(p);
    return p.write(std::string("sleep_") + c.name);
}

uint32_t counter(Board &board) {
    uint32_t value = 0;
    board.emulator()->read_memory(kCounter, &value, sizeof value);
    return value;
}

uint64_t handlers(Board &board) {
    const auto stats = board.emulator()->exception_stats();
    const auto it = stats.find(kTimerException);
    return it == stats.end() ? 0 : it->second.count;
}

std::unique_ptr<Board> image_board(const std::string &image) {
    BoardOptions options;
    options.image_path = image;
    auto board = std::make_unique<Board>(options);
    board->power_on();
    return board;
}

class SleepInstruction : public ::testing::TestWithParam<SleepCase> {};

TEST_P(SleepInstruction, LetsThroughWhatTheCoreDoes) {
    const SleepCase &c = GetParam();
    std::unique_ptr<Board> board = image_board(sleep_program(c));
    // Counted between two instants at the same phase of the timer, well after the start.
    board->run_until(20'500);
    const uint32_t passes = counter(*board);
    const uint64_t taken = handlers(*board);
    board->run_until(20'500 + kEvents * kTimerPeriod);
    ASSERT_FALSE(board->halted()) << board->halt_reason();
    if (c.passes_per_event == kBusy) {
        EXPECT_GT(counter(*board) - passes, 20u * kEvents);
    } else {
        EXPECT_EQ(counter(*board) - passes, static_cast<uint32_t>(c.passes_per_event * kEvents));
    }
    EXPECT_EQ(handlers(*board) - taken, static_cast<uint64_t>(c.handlers_per_event * kEvents));
}

INSTANTIATE_TEST_SUITE_P(Image, SleepInstruction, ::testing::ValuesIn(kSleepCases),
                         [](const auto &info) { return std::string(info.param.name); });

// SLEEPONEXIT on the host build: the firmware's own TIMG0 handler runs, the
// body's WFI never returns.
TEST(SleepOnExit, KeepsTheHostBuildsThreadAsleepWhileHandlersRun) {
    for (const uint32_t scr : {kNoScr, scs::SCB_SCR_SLEEPONEXIT}) {
        BoardOptions options;
        Board board(options);
        vboard::HostCpu &cpu = *board.host_cpu();
        uint32_t wakes = 0;
        board.power_on_running([&cpu, &wakes, scr] {
            cpu.write32(scs::SCB_SCR, scr);
            vboard::testing::start_timer_on(cpu);
            for (;;) {
                cpu.wfi();
                ++wakes;
            }
        });
        board.run_until(20'500);
        const uint32_t before = wakes;
        const uint64_t taken = cpu.exception_stats()[kTimerException].count;
        board.run_until(20'500 + kEvents * kTimerPeriod);
        ASSERT_FALSE(board.halted()) << board.halt_reason();
        EXPECT_EQ(wakes - before, scr == kNoScr ? static_cast<uint32_t>(kEvents) : 0u) << "SCR " << scr;
        EXPECT_EQ(cpu.exception_stats()[kTimerException].count - taken, static_cast<uint64_t>(kEvents));
    }
}

// No valid hint ends in a HardFault; the program reaches its store.
TEST(Hints, EveryArmv6mHintRunsWithoutAFault) {
    ThumbProgram p;
    p.sev();
    p.wfe();  // returns at once: SEV set the event register
    p.yield();
    p.nop();
    p.sev();
    p.load(6, kCounter);
    p.movs(5, 1);
    p.str(5, 6, 0);
    const uint32_t end = p.here();
    p.wfi();
    p.b(end);
    std::unique_ptr<Board> board = image_board(p.write("hints"));
    board->run_until(10'000);
    ASSERT_FALSE(board->halted()) << board->halt_reason();
    EXPECT_EQ(counter(*board), 1u);
}

// A deep sleep into SHUTDOWN stops the core on both front ends until the
// wake-up pin's level (PA18 here, high: WUEN with WCOMP) starts the program
// again from its reset vector; SHUTDNSTORE0 counts the starts across it.
// STOP and STANDBY are sysctl_power_test's, SHUTDOWN's registers
// sysctl_shutdown_test's.
constexpr int kWakePin = 18;
constexpr uint32_t kWakeCell = mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_INENA | mspm0::iomux::PINCM_PF_GPIO |
                               mspm0::iomux::PINCM_WUEN | mspm0::iomux::PINCM_WCOMP;
constexpr uint32_t kWakePincm = mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(kWakePin);
constexpr uint32_t kPmodecfg = mspm0::SYSCTL_BASE + mspm0::sysctl::PMODECFG;
constexpr uint32_t kStarts = mspm0::SYSCTL_BASE + mspm0::sysctl::SHUTDNSTORE0;

// The program has shut down within 1000 cycles; nothing runs until PA18
// goes high, which starts it once more, up to its next SHUTDOWN.
void expect_one_wake_up(Board &board, const std::function<uint64_t()> &work) {
    board.run_until(1'000);
    ASSERT_FALSE(board.halted()) << board.halt_reason();
    ASSERT_TRUE(board.mcu().shut_down());
    EXPECT_EQ(board.mcu().read32(kStarts), 1u);
    const uint64_t before = work();
    board.run_until(100'000);
    EXPECT_EQ(work(), before) << "no code runs in SHUTDOWN";
    board.mcu().gpio().set_external(kWakePin, vboard::Drive::kHigh, board.now());
    board.run_until(board.now() + 1);
    board.mcu().gpio().set_external(kWakePin, vboard::Drive::kLow, board.now());
    board.run_until(board.now() + 10'000);
    ASSERT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_TRUE(board.mcu().shut_down()) << "started again, and shut down again";
    EXPECT_EQ(board.mcu().read32(kStarts), 2u);
}

// With SLEEPONEXIT the return from a handler to thread mode is the sleep
// that shuts the device down.
TEST(SleepDeep, OnExitIntoShutdownStopsTheCoreUntilTheWakeUpPinStartsItAgain) {
    ThumbProgram p;
    vboard::testing::emit_store(p, Store{kWakePincm, kWakeCell});
    p.load(3, kStarts);
    p.ldr(0, 3, 0);
    p.adds(0, 1);
    p.str(0, 3, 0);
    vboard::testing::emit_store(p, Store{kPmodecfg, mspm0::sysctl::PMODECFG_DSLEEP_SHUTDOWN});
    vboard::testing::emit_timer_set_up(p);
    vboard::testing::emit_store(p, Store{scs::SCB_SCR, scs::SCB_SCR_SLEEPDEEP | scs::SCB_SCR_SLEEPONEXIT});
    vboard::testing::emit_store(p, kTimerStart);  // its first load event at once
    const uint32_t spin = p.here();
    p.b(spin);
    vboard::testing::emit_timer_handler(p);
    std::unique_ptr<Board> board = image_board(p.write("shutdown_on_exit"));
    expect_one_wake_up(*board, [&board] { return board->emulator()->instructions(); });
    EXPECT_EQ(handlers(*board), 2u) << "one handler before each SHUTDOWN";
}

TEST(SleepDeep, IntoShutdownStopsTheCoreUntilTheWakeUpPinStartsItAgain) {
    for (const Instruction sleep : {Instruction::kWfi, Instruction::kWfe}) {
        ThumbProgram p;
        vboard::testing::emit_store(p, Store{kWakePincm, kWakeCell});
        p.load(3, kStarts);
        p.ldr(0, 3, 0);
        p.adds(0, 1);
        p.str(0, 3, 0);
        vboard::testing::emit_store(p, Store{kPmodecfg, mspm0::sysctl::PMODECFG_DSLEEP_SHUTDOWN});
        vboard::testing::emit_store(p, Store{scs::SCB_SCR, scs::SCB_SCR_SLEEPDEEP});
        sleep == Instruction::kWfi ? p.wfi() : p.wfe();
        const uint32_t spin = p.here();
        p.b(spin);
        std::unique_ptr<Board> board = image_board(p.write("shutdown"));
        SCOPED_TRACE(sleep == Instruction::kWfi ? "WFI" : "WFE");
        expect_one_wake_up(*board, [&board] { return board->emulator()->instructions(); });
    }
    BoardOptions options;
    Board board(options);
    vboard::HostCpu &cpu = *board.host_cpu();
    uint64_t bodies = 0;
    board.power_on_running([&cpu, &bodies] {
        ++bodies;
        cpu.write32(kWakePincm, kWakeCell);
        cpu.write32(kStarts, cpu.read32(kStarts) + 1u);
        cpu.write32(kPmodecfg, mspm0::sysctl::PMODECFG_DSLEEP_SHUTDOWN);
        cpu.write32(scs::SCB_SCR, scs::SCB_SCR_SLEEPDEEP);
        cpu.wfi();
        ADD_FAILURE() << "the core went on after SHUTDOWN";
    });
    SCOPED_TRACE("host");
    expect_one_wake_up(board, [&bodies] { return bodies; });
}

// A deep sleep ends back in RUN: woken with PRIMASK set (no handler) by the
// second load event (the start's own acknowledged first), the code after the
// WFI sees TIMG0 on BUSCLK count as fast as after a plain sleep, not at
// STOP0's 4 MHz. The counts a fixed spin takes, on each front end.
constexpr uint32_t kCtr = kTimerBase + mspm0::timer::CTR;

struct AfterWake {
    uint32_t counted = 0;  // CTR's advance over the spin
    Cycles slept = 0;      // from the acknowledgement before the WFI to the first CTR read after it
};

void watch_the_sleep(vboard::Mcu &mcu, AfterWake &seen) {
    auto acked = std::make_shared<Cycles>(0);
    mcu.subscribe(scs::NVIC_ICPR, scs::NVIC_ICPR + 4, [acked](const vboard::Mcu::Access &a) { *acked = a.now; });
    mcu.subscribe(kCtr, kCtr + 4, [&seen, acked](const vboard::Mcu::Access &a) {
        if (!a.is_write && seen.slept == 0) {
            seen.slept = a.now - *acked;
        }
    });
}

AfterWake image_after_wake(uint32_t scr) {
    ThumbProgram p;
    p.cpsid();
    vboard::testing::emit_store(p, Store{scs::SCB_SCR, scr});
    vboard::testing::emit_timer_set_up(p);
    p.load(3, kCtr);
    p.load(6, kCounter);
    vboard::testing::emit_store(p, kTimerStart);
    p.movs(0, 4);
    const uint32_t settle = p.here();  // past the start's instant and its load event
    p.subs(0, 1);
    p.bne(settle);
    p.load(1, kTimerBase + mspm0::timer::IIDX);
    p.ldr(0, 1, 0);
    vboard::testing::emit_store(p, Store{scs::NVIC_ICPR, kTimerIrqBit});
    p.wfi();
    p.ldr(4, 3, 0);
    p.movs(0, 40);
    const uint32_t spin = p.here();
    p.subs(0, 1);
    p.bne(spin);
    p.ldr(5, 3, 0);
    p.subs_registers(5, 5, 4);
    p.str(5, 6, 0);
    const uint32_t end = p.here();
    p.b(end);
    vboard::testing::emit_timer_handler(p);
    std::unique_ptr<Board> board = image_board(p.write(scr == 0 ? "wake_sleep" : "wake_deep"));
    AfterWake seen;
    watch_the_sleep(board->mcu(), seen);
    board->run_until(20'000);
    EXPECT_FALSE(board->halted()) << board->halt_reason();
    EXPECT_FALSE(board->mcu().deep_sleeping());
    seen.counted = counter(*board);
    return seen;
}

AfterWake host_after_wake(uint32_t scr) {
    BoardOptions options;
    Board board(options);
    vboard::HostCpu &cpu = *board.host_cpu();
    AfterWake seen;
    watch_the_sleep(board.mcu(), seen);
    board.power_on_running([&cpu, &seen, scr] {
        cpu.set_primask(true);
        cpu.write32(scs::SCB_SCR, scr);
        vboard::testing::start_timer_on(cpu);
        cpu.delay_cycles(10);  // past the start's load event, acknowledged
        (void)cpu.read32(kTimerBase + mspm0::timer::IIDX);
        cpu.write32(scs::NVIC_ICPR, kTimerIrqBit);
        cpu.wfi();
        const uint32_t before = cpu.read32(kCtr);
        cpu.delay_cycles(200);
        seen.counted = cpu.read32(kCtr) - before;
        for (;;) {
            cpu.delay_cycles(1000);
        }
    });
    board.run_until(20'000);
    EXPECT_FALSE(board.halted()) << board.halt_reason();
    EXPECT_FALSE(board.mcu().deep_sleeping());
    return seen;
}

TEST(SleepDeep, WakesIntoRunsClocksWithPrimaskSetOnBothFrontEnds) {
    for (const auto run : {&image_after_wake, &host_after_wake}) {
        const AfterWake sleep = run(0);
        const AfterWake stop0 = run(scs::SCB_SCR_SLEEPDEEP);
        EXPECT_GT(sleep.counted, 100u);
        EXPECT_EQ(stop0.counted, sleep.counted) << "RUN's 32 MHz after either";
        // Asleep through the rest of the timer's period: 8 times as long at
        // STOP0's 4 MHz, but for the few cycles awake (under 32) in either.
        EXPECT_GT(sleep.slept, 900u);
        EXPECT_NEAR(static_cast<double>(stop0.slept), 8.0 * static_cast<double>(sleep.slept), 7.0 * 32);
    }
}

}  // namespace
