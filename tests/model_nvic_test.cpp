// The interrupt controller model through its registers, as the Cortex-M0+
// describes it: set/clear register pairs, two priority bits per interrupt,
// preemption only by a strictly more urgent exception, level-sensitive lines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mcu/nvic.h"
#include "regs/scs.h"

namespace {

using namespace mspm0::scs;
using vboard::Nvic;

// Architectural exception numbers, which Nvic takes unchanged for system exceptions; an interrupt
// number has to go through irq() first.
constexpr int kPendSV = 14;
constexpr int kSvcall = 11;
constexpr int irq(int n) { return Nvic::kFirstIrq + n; }

// Priority byte for level 0..3 (the two implemented bits are 7:6).
constexpr uint32_t level(uint32_t l) { return l << 6; }

// Read-modify-write of one priority byte, so the three neighbouring interrupts in the same
// register keep their levels. For n = 9 and l = 1 the address is NVIC_IPR0 + 8, the shift is 8,
// and byte 1 becomes 0x40.
void set_irq_priority(Nvic &nvic, int n, uint32_t l) {
    const uint32_t address = NVIC_IPR0 + static_cast<uint32_t>(n / 4) * 4u;
    const uint32_t shift = 8u * static_cast<uint32_t>(n % 4);
    const uint32_t old = nvic.read(address);
    nvic.write(address, (old & ~(0xFFu << shift)) | (level(l) << shift));
}

TEST(NvicModel, EveryRegisterReadsZeroAfterReset) {
    Nvic nvic;
    // Fill the state first, so that the zeros read after reset() are its work and not just the
    // values of a fresh object.
    nvic.write(NVIC_ISER, 0xFFFFFFFFu);
    nvic.write(NVIC_ISPR, 0xFFFFFFFFu);
    nvic.write(NVIC_IPR0 + 8u, 0xFFFFFFFFu);
    nvic.write(SCB_SHPR2, 0xFFFFFFFFu);
    nvic.write(SCB_SHPR3, 0xFFFFFFFFu);
    nvic.set_line(3, true);
    nvic.activate(irq(3));
    nvic.reset();
    for (uint32_t address : {NVIC_ISER, NVIC_ICER, NVIC_ISPR, NVIC_ICPR, SCB_SHPR2, SCB_SHPR3, SCB_ICSR}) {
        EXPECT_EQ(nvic.read(address), 0u) << std::hex << address;
    }
    for (uint32_t n = 0; n < 8u; ++n) {
        EXPECT_EQ(nvic.read(NVIC_IPR0 + 4u * n), 0u) << "IPR" << n;
    }
    EXPECT_FALSE(nvic.in_handler());
    EXPECT_EQ(nvic.next_to_take(false), 0);
}

TEST(NvicModel, OwnsTheNvicAndScbRegistersOnly) {
    Nvic nvic;
    // NVIC_IPR0 + 28 is the last of eight priority registers (four interrupts each, 32 in all), so
    // NVIC_IPR0 + 32 below is the first address past them.
    for (uint32_t address :
         {NVIC_ISER, NVIC_ICER, NVIC_ISPR, NVIC_ICPR, NVIC_IPR0, NVIC_IPR0 + 28u, SCB_ICSR, SCB_SHPR2, SCB_SHPR3}) {
        EXPECT_TRUE(nvic.owns(address)) << std::hex << address;
    }
    for (uint32_t address : {SYST_CSR, SYST_CVR, NVIC_IPR0 + 32u}) {
        EXPECT_FALSE(nvic.owns(address)) << std::hex << address;
    }
}

// A write of 1 sets (ISER, ISPR) or clears (ICER, ICPR) a bit; a 0 leaves it;
// both addresses of a pair read the same state.
struct SetClearCase {
    const char *name;
    uint32_t set_address;
    uint32_t clear_address;
    uint32_t set;
    uint32_t clear;
    // Equals set & ~clear: in the second row 0x80010002 loses 0x00010000 and leaves 0x80000002.
    uint32_t expected;
};

const SetClearCase kSetClear[] = {
    {"enable_sets_only_the_ones", NVIC_ISER, NVIC_ICER, 0x00010002u, 0, 0x00010002u},
    {"disable_clears_only_the_ones", NVIC_ISER, NVIC_ICER, 0x80010002u, 0x00010000u, 0x80000002u},
    {"disable_of_a_disabled_line_is_harmless", NVIC_ISER, NVIC_ICER, 0x2u, 0x4u, 0x2u},
    {"pend_sets_only_the_ones", NVIC_ISPR, NVIC_ICPR, 0x00010002u, 0, 0x00010002u},
    {"unpend_clears_only_the_ones", NVIC_ISPR, NVIC_ICPR, 0x80010002u, 0x80000000u, 0x00010002u},
};

class NvicSetClear : public ::testing::TestWithParam<SetClearCase> {};

TEST_P(NvicSetClear, BothAddressesReadTheResult) {
    const SetClearCase &c = GetParam();
    Nvic nvic;
    nvic.write(c.set_address, c.set);
    nvic.write(c.set_address, 0u);  // zeros change nothing
    nvic.write(c.clear_address, c.clear);
    nvic.write(c.clear_address, 0u);
    EXPECT_EQ(nvic.read(c.set_address), c.expected);
    EXPECT_EQ(nvic.read(c.clear_address), c.expected);
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Registers, NvicSetClear, ::testing::ValuesIn(kSetClear),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NvicModel, PriorityRegistersKeepTheTwoImplementedBitsOfEachByte) {
    Nvic nvic;
    // The lowest byte belongs to IRQ 4. Masking each byte with 0xC0 turns 3F, 7F, BF, FF into 00,
    // 40, 80, C0, which are levels 0 to 3 for IRQ 4 to 7.
    nvic.write(NVIC_IPR0 + 4u, 0xFFBF7F3Fu);  // IRQ 4..7
    EXPECT_EQ(nvic.read(NVIC_IPR0 + 4u), 0xC0804000u);
    EXPECT_EQ(nvic.priority_of(irq(4)), 0);
    EXPECT_EQ(nvic.priority_of(irq(5)), 1);
    EXPECT_EQ(nvic.priority_of(irq(6)), 2);
    EXPECT_EQ(nvic.priority_of(irq(7)), 3);
    nvic.write(SCB_SHPR2, 0xFFFFFFFFu);
    nvic.write(SCB_SHPR3, 0xFFFFFFFFu);
    // Only the top byte of SHPR2 (SVCall) and the top two of SHPR3 (SysTick, then PendSV) hold a
    // priority; the other bytes read zero even after all ones were written.
    EXPECT_EQ(nvic.read(SCB_SHPR2), 0xC0000000u);
    EXPECT_EQ(nvic.read(SCB_SHPR3), 0xC0C00000u);
    // SHPR2 is not written again, so SVCall is still at level 3 from the all-ones write when it is
    // checked below.
    nvic.write(SCB_SHPR3, level(1) << 24 | level(2) << 16);
    EXPECT_EQ(nvic.priority_of(Nvic::kSysTick), 1);
    EXPECT_EQ(nvic.priority_of(kPendSV), 2);
    EXPECT_EQ(nvic.priority_of(kSvcall), 3);
    // HardFault and NMI have fixed negative priorities, which puts them ahead of each configurable
    // level 0 to 3.
    EXPECT_EQ(nvic.priority_of(Nvic::kHardFault), -1);
    EXPECT_EQ(nvic.priority_of(Nvic::kNmi), -2);
}

// Which pending exception is taken: only one strictly more urgent than the
// running level preempts; among equals the lower exception number wins;
// PRIMASK holds back every configurable priority but not NMI or HardFault.
struct TakeCase {
    const char *name;
    int active;        // exception running (0: thread mode)
    // Applied only when active is an interrupt; for a system exception such as HardFault the value
    // is ignored.
    int active_level;  // its priority, when an interrupt
    int pending_a;     // first pending interrupt number (irq) or exception
    // Used for interrupts and SysTick; for HardFault and NMI it has no effect, and their rows just
    // hold 0.
    int level_a;
    int pending_b;  // second, or 0
    int level_b;
    bool primask;
    int expected;  // exception taken, 0 for none
};

// The tie row pends irq(9) before irq(3), so a model that served them in order of arrival would
// fail. The number breaks ties among pending exceptions only: irq(2) does not preempt irq(5) at
// the same level.
const TakeCase kTake[] = {
    {"thread_mode_takes_the_lowest_priority", 0, 0, irq(3), 3, 0, 0, false, irq(3)},
    {"more_urgent_wins", 0, 0, irq(3), 2, irq(9), 1, false, irq(9)},
    {"equal_priority_goes_to_the_lower_number", 0, 0, irq(9), 1, irq(3), 1, false, irq(3)},
    {"equal_priority_does_not_preempt", irq(1), 1, irq(2), 1, 0, 0, false, 0},
    {"lower_number_equal_priority_does_not_preempt", irq(5), 1, irq(2), 1, 0, 0, false, 0},
    {"less_urgent_does_not_preempt", irq(1), 1, irq(2), 2, 0, 0, false, 0},
    {"more_urgent_preempts", irq(1), 1, irq(2), 0, 0, 0, false, irq(2)},
    {"primask_holds_back_priority_zero", 0, 0, irq(2), 0, 0, 0, true, 0},
    {"primask_does_not_hold_back_hardfault", 0, 0, Nvic::kHardFault, 0, irq(2), 0, true, Nvic::kHardFault},
    {"nmi_preempts_hardfault", Nvic::kHardFault, 0, Nvic::kNmi, 0, 0, 0, false, Nvic::kNmi},
    {"systick_at_level_one_preempts_level_two", irq(4), 2, Nvic::kSysTick, 1, 0, 0, false, Nvic::kSysTick},
};

class NvicTake : public ::testing::TestWithParam<TakeCase> {};

// Makes an exception ready to be taken at level l. An interrupt needs its enable bit as well as
// its pending bit; a system exception is pended directly, without an enable.
void pend_at(Nvic &nvic, int exception, int l) {
    if (exception >= Nvic::kFirstIrq) {
        const int n = exception - Nvic::kFirstIrq;
        set_irq_priority(nvic, n, static_cast<uint32_t>(l));
        nvic.write(NVIC_ISER, 1u << n);
        nvic.write(NVIC_ISPR, 1u << n);
    } else {
        if (exception == Nvic::kSysTick) {
            // The level is ORed in, which gives the right result only while the SysTick byte is
            // still zero, as it is in a new Nvic. Level 1 sets 0x40000000.
            nvic.write(SCB_SHPR3, nvic.read(SCB_SHPR3) | level(static_cast<uint32_t>(l)) << 24);
        }
        nvic.pend(exception);
    }
}

TEST_P(NvicTake, TakesOnlyAStrictlyMoreUrgentException) {
    const TakeCase &c = GetParam();
    Nvic nvic;
    if (c.active >= Nvic::kFirstIrq) {
        // The priority is in place before activate(), so the running level is the row's from the
        // moment the exception starts.
        set_irq_priority(nvic, c.active - Nvic::kFirstIrq, static_cast<uint32_t>(c.active_level));
    }
    if (c.active != 0) {
        nvic.activate(c.active);
    }
    pend_at(nvic, c.pending_a, c.level_a);
    if (c.pending_b != 0) {
        pend_at(nvic, c.pending_b, c.level_b);
    }
    EXPECT_EQ(nvic.next_to_take(c.primask), c.expected);
    // Holds for every row, including those that take nothing: a pending enabled exception counts
    // here even when PRIMASK or the running level holds it back.
    EXPECT_TRUE(nvic.any_pending_enabled());
}

INSTANTIATE_TEST_SUITE_P(Preemption, NvicTake, ::testing::ValuesIn(kTake),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NvicModel, APendingDisabledInterruptIsNeitherTakenNorAWakeUp) {
    Nvic nvic;
    nvic.write(NVIC_ISPR, 1u << 5);
    EXPECT_EQ(nvic.read(NVIC_ISPR), 1u << 5);
    EXPECT_FALSE(nvic.any_pending_enabled());
    EXPECT_EQ(nvic.next_to_take(false), 0);
    // Enabling is enough to make it eligible: the pending bit set while it was disabled has been
    // kept.
    nvic.write(NVIC_ISER, 1u << 5);
    EXPECT_EQ(nvic.next_to_take(false), irq(5));
}

// In whatever order the enables, pends, clears, line levels and takes come,
// an interrupt is takeable exactly while ISER and ISPR both hold its bit:
// after every step the NVIC's answer agrees with what its registers read.
enum class Step : uint8_t { kEnable, kDisable, kPend, kUnpend, kLineHigh, kLineLow, kTake };
struct StepOn {
    Step step;
    int n;  // interrupt line
};
struct OrderCase {
    const char *name;
    std::vector<StepOn> steps;
};

const OrderCase kOrder[] = {
    {"pend_enable_disable_enable_take",
     {{Step::kPend, 3}, {Step::kEnable, 3}, {Step::kDisable, 3}, {Step::kEnable, 3}, {Step::kTake, 3}}},
    {"enable_pend_unpend_pend", {{Step::kEnable, 3}, {Step::kPend, 3}, {Step::kUnpend, 3}, {Step::kPend, 3}}},
    {"line_while_disabled",
     {{Step::kLineHigh, 5},
      {Step::kEnable, 5},
      {Step::kDisable, 5},
      {Step::kLineLow, 5},
      {Step::kUnpend, 5},
      {Step::kEnable, 5}}},
    {"two_lines",
     {{Step::kEnable, 2},
      {Step::kEnable, 7},
      {Step::kPend, 7},
      {Step::kPend, 2},
      {Step::kDisable, 2},
      {Step::kTake, 7},
      {Step::kUnpend, 2},
      {Step::kEnable, 2}}},
    {"take_with_the_line_held",
     {{Step::kEnable, 4}, {Step::kLineHigh, 4}, {Step::kTake, 4}, {Step::kLineLow, 4}, {Step::kTake, 4}}},
};

class NvicOrder : public ::testing::TestWithParam<OrderCase> {};

void apply(Nvic &nvic, const StepOn &s) {
    const uint32_t bit = 1u << s.n;
    switch (s.step) {
        case Step::kEnable:
            nvic.write(NVIC_ISER, bit);
            break;
        case Step::kDisable:
            nvic.write(NVIC_ICER, bit);
            break;
        case Step::kPend:
            nvic.write(NVIC_ISPR, bit);
            break;
        case Step::kUnpend:
            nvic.write(NVIC_ICPR, bit);
            break;
        case Step::kLineHigh:
            nvic.set_line(s.n, true);
            break;
        case Step::kLineLow:
            nvic.set_line(s.n, false);
            break;
        case Step::kTake:
            nvic.activate(irq(s.n));
            nvic.deactivate(irq(s.n));
            break;
    }
}

TEST_P(NvicOrder, TakesExactlyWhatIsPendingAndEnabled) {
    Nvic nvic;
    int step = 0;
    for (const StepOn &s : GetParam().steps) {
        apply(nvic, s);
        const uint32_t both = nvic.read(NVIC_ISER) & nvic.read(NVIC_ISPR);
        // Every priority is 0 here: the lowest number is taken.
        const int expected = both == 0 ? 0 : irq(__builtin_ctz(both));
        EXPECT_EQ(nvic.next_to_take(false), expected) << "after step " << step;
        EXPECT_EQ(nvic.any_pending_enabled(), both != 0) << "after step " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, NvicOrder, ::testing::ValuesIn(kOrder),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NvicModel, IcsrShowsTheActiveExceptionAndReturnRestoresTheOuterOne) {
    Nvic nvic;
    nvic.activate(irq(1));
    // activate() nests without comparing priorities; both exceptions are at level 0 here. They are
    // then deactivated innermost first, and the low six bits of ICSR follow the exception number
    // back to irq(1).
    nvic.activate(Nvic::kSysTick);
    EXPECT_EQ(nvic.read(SCB_ICSR) & 0x3Fu, static_cast<uint32_t>(Nvic::kSysTick));
    nvic.deactivate(Nvic::kSysTick);
    EXPECT_EQ(nvic.read(SCB_ICSR) & 0x3Fu, static_cast<uint32_t>(irq(1)));
    nvic.deactivate(irq(1));
    EXPECT_EQ(nvic.read(SCB_ICSR), 0u);
    EXPECT_FALSE(nvic.in_handler());
}

// Each exception is active at most once, so the active stack never holds
// more than every exception: a caller that enters one more broke that rule.
TEST(NvicModel, EnteringAnExceptionWithEveryOneActiveIsRefused) {
    Nvic nvic;
    for (int exception = 0; exception < Nvic::kExceptionCount; ++exception) {
        nvic.activate(exception);
    }
    EXPECT_THROW(nvic.activate(irq(0)), std::logic_error);
    EXPECT_EQ(nvic.active_exception(), Nvic::kExceptionCount - 1);
}

TEST(NvicModel, TakingAnExceptionClearsItsPendingBit) {
    Nvic nvic;
    nvic.write(NVIC_ISER, 1u << 2);
    nvic.write(NVIC_ISPR, 1u << 2);
    // Activation itself clears the pending bit; next_to_take() merely reports the choice, so it
    // need not be called first.
    nvic.activate(irq(2));
    EXPECT_EQ(nvic.read(NVIC_ISPR), 0u);
    EXPECT_EQ(nvic.next_to_take(false), 0);
}

// A peripheral line is level sensitive: its rising level pends the interrupt,
// the pending bit outlives a dropped line, and a line still high pends it
// again when software clears it or when its handler returns.
struct LineCase {
    const char *name;
    bool line_after_entry;  // level of the line while the handler runs
    bool clear_pending;     // the handler writes ICPR
    bool pending_after_return;
};

// Entry has already cleared the pending bit, so what is pending after the return comes from the
// line alone. In the third row the ICPR write cannot keep the interrupt away, because the line is
// still high.
const LineCase kLine[] = {
    {"acknowledged_line_does_not_repend", false, false, false},
    {"line_still_high_repends_on_return", true, false, true},
    {"line_still_high_repends_after_icpr", true, true, true},
    {"acknowledged_line_stays_cleared_by_icpr", false, true, false},
};

class NvicLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(NvicLine, PendsAgainOnlyWhileTheLineIsHigh) {
    const LineCase &c = GetParam();
    Nvic nvic;
    nvic.write(NVIC_ISER, 1u << 16);
    nvic.set_line(16, true);
    // Stops the test here if the line did not pend the interrupt, since the steps after it would
    // then prove nothing.
    ASSERT_EQ(nvic.next_to_take(false), irq(16));
    nvic.activate(irq(16));
    // With true the line does not change, so there is no new rise; a repeat must come from the
    // level seen at the ICPR write or at the return.
    nvic.set_line(16, c.line_after_entry);
    if (c.clear_pending) {
        nvic.write(NVIC_ICPR, 1u << 16);
    }
    nvic.deactivate(irq(16));
    EXPECT_EQ((nvic.read(NVIC_ISPR) >> 16) & 1u, c.pending_after_return ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, NvicLine, ::testing::ValuesIn(kLine),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NvicModel, APendingBitOutlivesAShortPulseAndALevelPendsOnlyOnItsRise) {
    Nvic nvic;
    nvic.write(NVIC_ISER, 1u << 1);
    nvic.set_line(1, true);
    nvic.set_line(1, false);
    EXPECT_EQ(nvic.read(NVIC_ISPR), 1u << 1);
    // The line is low by now, so the clear lasts; the same write after the next rise is undone at
    // once because the line is high.
    nvic.write(NVIC_ICPR, 1u << 1);
    EXPECT_EQ(nvic.read(NVIC_ISPR), 0u);
    nvic.set_line(1, true);
    nvic.write(NVIC_ICPR, 1u << 1);  // line still high
    EXPECT_EQ(nvic.read(NVIC_ISPR), 1u << 1);
}

}  // namespace
