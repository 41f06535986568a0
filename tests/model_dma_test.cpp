// The DMA channel 0 model through its registers: a transfer moves only on
// the selected trigger of an enabled channel, elements of the configured
// widths go between incrementing, decrementing or fixed addresses, and the
// transfer mode decides what happens at the end of the block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mcu/bus.h"
#include "mcu/dma.h"
#include "mcu/nvic.h"
#include "mcu/unimplemented.h"
#include "regs/dma.h"
#include "regs/memory_map.h"

namespace {

using namespace mspm0::dma;
using mspm0::DMA_BASE;
using vboard::Dma;
namespace cpu_int = mspm0::cpu_int;

// Byte-addressed little-endian memory; unwritten bytes read 0.
class Memory final : public vboard::Bus {
public:
    // Builds the value from the lowest address up, so bytes 0x11, 0x22 read as a half word give
    // 0x2211. Looking up an unwritten address through the map's operator[] creates a zero entry,
    // which is why reads need a non-const object.
    uint32_t bus_read(uint32_t address, unsigned bytes) override {
        // Counts accesses, not bytes: a word read adds 1, like a byte read.
        ++reads;
        uint32_t value = 0;
        for (unsigned b = 0; b < bytes; ++b) {
            value |= static_cast<uint32_t>(bytes_[address + b]) << (8u * b);
        }
        return value;
    }
    // Stores the low `bytes` bytes, lowest first, and drops the rest: 0x12345678 written as a half
    // word leaves 0x78 at the address and 0x56 after it. One call counts as one write whatever its
    // width, so tests can equate `writes` with elements moved.
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override {
        ++writes;
        for (unsigned b = 0; b < bytes; ++b) {
            bytes_[address + b] = static_cast<uint8_t>(value >> (8u * b));
        }
    }
    // Goes through bus_read for the byte order, then puts the counter back, so that a test looking
    // at memory is not counted as a transfer by the channel.
    uint32_t peek(uint32_t address, unsigned bytes) {
        const int before = reads;
        const uint32_t value = bus_read(address, bytes);
        reads = before;
        return value;
    }

    int reads = 0;
    int writes = 0;

private:
    std::map<uint32_t, uint8_t> bytes_;
};

// Source and destination lie 0x100 bytes apart. SpanMemory below starts at kSrc and holds 0x200
// bytes, so it covers both; moving either address means checking that range.
constexpr uint32_t kSrc = 0x20000100u;
constexpr uint32_t kDst = 0x20000200u;
// Tests use kTrigger + 1 as a trigger that the channel did not select.
constexpr uint32_t kTrigger = TRIGGER_ADC0;

// Places each field without masking it, so a value too wide for its field would spill into the
// next one. DMACTL_DMAEN is left out on purpose: callers add it when the channel is to start.
constexpr uint32_t ctl(uint32_t mode, uint32_t src_width, uint32_t dst_width, uint32_t src_incr, uint32_t dst_incr) {
    return (mode << DMACTL_DMATM_SHIFT) | (src_width << DMACTL_DMASRCWDTH_SHIFT) |
           (dst_width << DMACTL_DMADSTWDTH_SHIFT) | (src_incr << DMACTL_DMASRCINCR_SHIFT) |
           (dst_incr << DMACTL_DMADSTINCR_SHIFT);
}

// ctl leaves the DMAEM field zero; this adds it for the fill, table and gather cases.
constexpr uint32_t ctl_em(uint32_t mode, uint32_t em, uint32_t src_width, uint32_t dst_width, uint32_t src_incr,
                          uint32_t dst_incr) {
    return ctl(mode, src_width, dst_width, src_incr, dst_incr) | (em << DMACTL_DMAEM_SHIFT);
}

class DmaModel : public ::testing::Test {
protected:
    // The handler goes in before the reset, so that a report made by the reset itself would also
    // count against expected_reports. The previous handler is kept for the destructor.
    DmaModel() {
        previous_ = vboard::set_unimplemented_handler(
            [this](const vboard::UnimplementedAccess &access) { reports.push_back(access); });
        dma.reset();
        // Byte i goes to kSrc - 32 + i with value 0xA0 + i, so kSrc itself holds 0xC0, kSrc + 1
        // holds 0xC1 and kSrc - 1 holds 0xBF. The expected words in the tables below follow from
        // this, and the bytes before kSrc serve the decrementing source.
        for (uint32_t i = 0; i < 64u; ++i) {
            memory.bus_write(kSrc - 32u + i, 0xA0u + i, 1);  // bytes around the source differ
        }
        // The 64 stores above went through bus_write; clearing the count leaves only what the
        // channel writes.
        memory.writes = 0;
    }

    uint32_t rd(uint32_t offset) { return dma.read(DMA_BASE + offset); }
    void wr(uint32_t offset, uint32_t value) { dma.write(DMA_BASE + offset, value); }
    // The control register is written last because setting DMAEN starts the channel: trigger,
    // addresses and size must be in place by then. Tests that need another trigger or mode rewrite
    // that register afterwards.
    void setup(uint32_t control, uint32_t size, uint32_t src = kSrc, uint32_t dst = kDst) {
        wr(DMATCTL0, kTrigger);
        wr(DMASA0, src);
        wr(DMADA0, dst);
        wr(DMASZ0, size);
        wr(DMACTL0, control | DMACTL_DMAEN);
    }

    // The installed handler captures `this`, so it must be replaced before the fixture goes away.
    // TearDown has already compared the reports by then.
    ~DmaModel() override { vboard::set_unimplemented_handler(previous_); }
    // A test that provokes reports says how many it expects.
    void TearDown() override { EXPECT_EQ(reports.size(), expected_reports) << "reports of unimplemented settings"; }

    // `dma` is built from references to `memory` and `nvic`, so both must stay declared before it:
    // members are constructed in declaration order and destroyed in reverse.
    Memory memory;
    vboard::Nvic nvic;
    Dma dma{memory, nvic};
    std::vector<vboard::UnimplementedAccess> reports;
    // Zero unless a test sets it, so an unexpected report fails a test even when its own checks
    // pass.
    size_t expected_reports = 0;

private:
    vboard::UnimplementedHandler previous_;
};

TEST_F(DmaModel, ResetLeavesTheChannelDisabledWithEveryRegisterZero) {
    // The constructor has already called reset, so the registers are read without any store in
    // between.
    for (uint32_t offset : {DMATCTL0, DMACTL0, DMASA0, DMADA0, DMASZ0}) {
        EXPECT_EQ(rd(offset), 0u) << std::hex << offset;
    }
    EXPECT_FALSE(dma.enabled());
}

TEST_F(DmaModel, SizeIsSixteenBitsAndTheRequestBitIsNotKept) {
    // 0x12345 needs 17 bits; the top one is dropped and 0x2345 is left.
    wr(DMASZ0, 0x12345u);
    EXPECT_EQ(rd(DMASZ0), 0x2345u);
    wr(DMACTL0, DMACTL_DMAREQ | DMACTL_DMAEN);
    EXPECT_EQ(rd(DMACTL0), DMACTL_DMAEN);
}

// A trigger moves data only on an enabled channel whose DMATSEL names it as
// an external trigger.
struct TriggerCase {
    const char *name;
    uint32_t tctl;
    bool enable;
    uint32_t raised;
    bool moves;
    size_t reports = 0;  // channel chaining is reported where it is selected
};

// The first row is the one that moves; each of the others changes one condition from it. The
// internal trigger row expects one report, which comes from storing DMATCTL_DMATINT, not from the
// trigger.
const TriggerCase kTriggers[] = {
    {"selected_trigger_moves", kTrigger, true, kTrigger, true},
    {"another_trigger_is_ignored", kTrigger, true, kTrigger + 1u, false},
    {"disabled_channel_ignores_it", kTrigger, false, kTrigger, false},
    {"internal_trigger_ignores_peripherals", kTrigger | DMATCTL_DMATINT, true, kTrigger, false, 1},
};

class DmaTrigger : public DmaModel, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(DmaTrigger, MovesOnlyOnTheSelectedTrigger) {
    const TriggerCase &c = GetParam();
    expected_reports = c.reports;
    setup(ctl(TM_SINGLE, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT), 4);
    // Replaces the kTrigger that setup selected, while the channel is already enabled, so the
    // selection must take effect on a running channel too.
    wr(DMATCTL0, c.tctl);
    if (!c.enable) {
        // Clears only the enable bit and stores the other control fields back as read.
        wr(DMACTL0, rd(DMACTL0) & ~DMACTL_DMAEN);
    }
    dma.trigger(c.raised);
    EXPECT_EQ(memory.writes, c.moves ? 1 : 0);
    // One element of the block of four is taken, leaving 3; a refused trigger must leave the size
    // alone as well as the memory.
    EXPECT_EQ(rd(DMASZ0), c.moves ? 3u : 4u);
    // Nothing has been written at kDst before, so a trigger that moves nothing leaves it reading
    // 0.
    EXPECT_EQ(memory.peek(kDst, 4), c.moves ? memory.peek(kSrc, 4) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, DmaTrigger, ::testing::ValuesIn(kTriggers),
                         [](const auto &info) { return std::string(info.param.name); });

// Three single transfers with each width and address step: where the
// addresses end and what lands at the destination.
struct MoveCase {
    const char *name;
    uint32_t src_width;
    uint32_t dst_width;
    uint32_t src_incr;
    uint32_t dst_incr;
    uint32_t src_after;
    uint32_t dst_after;
    uint32_t dst_word0;  // destination word at kDst after the three moves
    uint32_t dst_word1;  // and the word after it
};

// Expected words come from the source bytes 0xC0, 0xC1 and so on. The decrementing row reads 0xC0,
// 0xBF, 0xBE and stores them upwards, giving 0x00BEBFC0. In the widening row each half word is
// zero-extended and the destination steps by its own width, so three moves take the source 6 bytes
// on and the destination 12.
const MoveCase kMoves[] = {
    {"bytes_both_incrementing", WIDTH_BYTE, WIDTH_BYTE, INCR_INCREMENT, INCR_INCREMENT, kSrc + 3, kDst + 3, 0x00C2C1C0u,
     0},
    {"half_words_both_incrementing", WIDTH_HALF, WIDTH_HALF, INCR_INCREMENT, INCR_INCREMENT, kSrc + 6, kDst + 6,
     0xC3C2C1C0u, 0x0000C5C4u},
    {"words_both_incrementing", WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT, kSrc + 12, kDst + 12,
     0xC3C2C1C0u, 0xC7C6C5C4u},
    {"fixed_source_fills_a_ring", WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT, kSrc, kDst + 6, 0xC1C0C1C0u,
     0x0000C1C0u},
    {"fixed_destination_keeps_the_last", WIDTH_HALF, WIDTH_HALF, INCR_INCREMENT, INCR_UNCHANGED, kSrc + 6, kDst,
     0x0000C5C4u, 0},
    {"decrementing_source_reads_backwards", WIDTH_BYTE, WIDTH_BYTE, INCR_DECREMENT, INCR_INCREMENT, kSrc - 3, kDst + 3,
     0x00BEBFC0u, 0},
    {"half_word_into_word_widens", WIDTH_HALF, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT, kSrc + 6, kDst + 12,
     0x0000C1C0u, 0x0000C3C2u},
};

class DmaMove : public DmaModel, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DmaMove, MovesElementsOfTheConfiguredWidthAndStep) {
    const MoveCase &c = GetParam();
    // Ten elements keep the three triggers well inside the block, so the addresses checked below
    // are running ones, not those left by the end of a block; the size ends at 10 - 3 = 7.
    setup(ctl(TM_SINGLE, c.src_width, c.dst_width, c.src_incr, c.dst_incr), 10);
    for (int i = 0; i < 3; ++i) {
        dma.trigger(kTrigger);
    }
    EXPECT_EQ(rd(DMASA0), c.src_after);
    EXPECT_EQ(rd(DMADA0), c.dst_after);
    EXPECT_EQ(rd(DMASZ0), 7u);
    EXPECT_EQ(memory.peek(kDst, 4), c.dst_word0);
    // Only the first two destination words are compared; for word-wide destinations the third
    // element is seen through the final address alone.
    EXPECT_EQ(memory.peek(kDst + 4u, 4), c.dst_word1);
}

INSTANTIATE_TEST_SUITE_P(Widths, DmaMove, ::testing::ValuesIn(kMoves),
                         [](const auto &info) { return std::string(info.param.name); });

// What each transfer mode does with four triggers on a block of three.
struct ModeCase {
    const char *name;
    uint32_t mode;
    int writes_after_first;  // elements moved by the first trigger
    int writes_after_four;
    bool enabled_after;
    uint32_t size_after;
    uint32_t dst_after;
};

// The repeated single row ends its block on the third trigger, goes back to the programmed size
// and address, and moves one more element on the fourth: 4 writes, size 2, destination kDst + 2.
// The repeated block row moves 4 x 3 = 12 elements and is back at its start after each trigger.
// The modes that do not repeat stop with size 0, so later triggers add no writes.
const ModeCase kModes[] = {
    {"single_moves_one_per_trigger_and_stops", TM_SINGLE, 1, 3, false, 0, kDst + 6},
    {"block_moves_the_block_on_one_trigger_and_stops", TM_BLOCK, 3, 3, false, 0, kDst + 6},
    {"repeated_single_restarts_the_block", TM_RPTSNGL, 1, 4, true, 2, kDst + 2},
    {"repeated_block_moves_a_block_per_trigger", TM_RPTBLCK, 3, 12, true, 3, kDst},
};

class DmaMode : public DmaModel, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DmaMode, EndsTheBlockAsTheModeSays) {
    const ModeCase &c = GetParam();
    setup(ctl(c.mode, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 3);
    dma.trigger(kTrigger);
    EXPECT_EQ(memory.writes, c.writes_after_first);
    // Three more triggers make four, one more than the block has elements, which shows whether the
    // mode stops or goes round.
    for (int i = 0; i < 3; ++i) {
        dma.trigger(kTrigger);
    }
    EXPECT_EQ(memory.writes, c.writes_after_four);
    EXPECT_EQ(dma.enabled(), c.enabled_after);
    EXPECT_EQ(rd(DMASZ0), c.size_after);
    EXPECT_EQ(rd(DMADA0), c.dst_after);
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaMode, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DmaModel, ReenablingAStoppedChannelStartsAgainFromTheProgrammedAddresses) {
    setup(ctl(TM_SINGLE, WIDTH_BYTE, WIDTH_BYTE, INCR_INCREMENT, INCR_INCREMENT), 2);
    // The second argument is the number of triggers to take at once; two of them finish the block
    // of two and the channel disables itself.
    dma.trigger(kTrigger, 2);
    ASSERT_FALSE(dma.enabled());
    // Only the enable bit changes here. Addresses and size are not written again, so the values
    // checked below must come from what was programmed before the first run, not from where that
    // run ended.
    wr(DMACTL0, rd(DMACTL0) | DMACTL_DMAEN);
    EXPECT_EQ(rd(DMASA0), kSrc);
    EXPECT_EQ(rd(DMADA0), kDst);
    EXPECT_EQ(rd(DMASZ0), 2u);
}

// Skipping n elements of a repeating block leaves the channel where n
// transfers would have, without moving anything.
TEST_F(DmaModel, SkippingMatchesTransferring) {
    // The skip starts two elements into a block of five, so three are left. 0 and 1 stay in the
    // block, 4 crosses its end once, 5 is a whole block's length, and 12 and 41 go round several
    // times. For n = 4 the channel is 6 elements on, one into the second block, and the size reads
    // 4.
    for (uint32_t n : {0u, 1u, 4u, 5u, 12u, 41u}) {
        SCOPED_TRACE(n);
        // The channel that really transfers gets its own memory, so its writes do not show in the
        // count taken from the fixture's memory.
        Memory other;
        Dma moved{other, nvic};
        Dma skipped{memory, nvic};
        for (Dma *d : {&moved, &skipped}) {
            d->write(DMA_BASE + DMATCTL0, kTrigger);
            d->write(DMA_BASE + DMASA0, kSrc);
            d->write(DMA_BASE + DMADA0, kDst);
            d->write(DMA_BASE + DMASZ0, 5);
            d->write(DMA_BASE + DMACTL0,
                     ctl(TM_RPTSNGL, WIDTH_HALF, WIDTH_HALF, INCR_DECREMENT, INCR_INCREMENT) | DMACTL_DMAEN);
        }
        moved.trigger(kTrigger, 2 + n);
        skipped.trigger(kTrigger, 2);  // from inside the block
        // Taken after the two real transfers and before the skip, so the comparison covers the
        // skip alone.
        const int writes = memory.writes;
        skipped.skip(kTrigger, n);
        EXPECT_EQ(memory.writes, writes);
        for (uint32_t offset : {DMASA0, DMADA0, DMASZ0}) {
            EXPECT_EQ(skipped.read(DMA_BASE + offset), moved.read(DMA_BASE + offset)) << std::hex << offset;
        }
    }
}

TEST_F(DmaModel, OnlyARepeatedSingleChannelOnItsTriggerReportsABlock) {
    setup(ctl(TM_RPTSNGL, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 40);
    // The answer is the programmed block length of 40; a trigger the channel does not select, or a
    // mode other than repeated single, gives 0.
    EXPECT_EQ(dma.repeat_block(kTrigger), 40u);
    EXPECT_EQ(dma.repeat_block(kTrigger + 1u), 0u);
    wr(DMACTL0, ctl(TM_SINGLE, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT) | DMACTL_DMAEN);
    EXPECT_EQ(dma.repeat_block(kTrigger), 0u);
}

// Plain memory the channel may fill directly: a run of one value from a
// fixed source into incrementing addresses goes in with plain stores. It fills
// exactly its elements, whatever the width and however many, and nothing on
// either side.
class SpanMemory final : public vboard::Bus {
public:
    // 0xEE marks bytes nobody has written, so a store outside the expected run shows up. With
    // offers_spans false, bus_span refuses each request and the channel has to go through
    // bus_write.
    explicit SpanMemory(bool offers_spans = true) : offers_spans_(offers_spans) { bytes_.fill(0xEE); }
    uint32_t bus_read(uint32_t address, unsigned bytes) override {
        // Must start at zero: memcpy fills only the first `bytes` bytes, which are the low ones on
        // a little-endian host.
        uint32_t value = 0;
        std::memcpy(&value, at(address), bytes);
        return value;
    }
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override {
        std::memcpy(at(address), &value, bytes);
    }
    // The request is counted before it is judged, so refused ones count too. A span may end
    // exactly at the end of the array, kBase + 0x200, but not past it; otherwise the caller gets
    // null.
    uint8_t *bus_span(uint32_t address, uint32_t bytes) override {
        ++spans;
        return offers_spans_ && address >= kBase && address + bytes <= kBase + bytes_.size() ? at(address) : nullptr;
    }
    // Does no range check: the address must lie within the 0x200 bytes from kBase.
    uint8_t *at(uint32_t address) { return bytes_.data() + (address - kBase); }
    const std::array<uint8_t, 0x200> &contents() const { return bytes_; }

    // Starting at kSrc puts kDst at offset 0x100 and leaves room for guard bytes on both sides of
    // a run.
    static constexpr uint32_t kBase = kSrc;
    int spans = 0;

private:
    bool offers_spans_;
    std::array<uint8_t, 0x200> bytes_{};
};

TEST(DmaFill, AFixedSourceRunFillsExactlyItsElementsAndNothingAround) {
    struct Width {
        uint32_t field;
        unsigned bytes;
    };
    for (const Width width : {Width{WIDTH_BYTE, 1}, Width{WIDTH_HALF, 2}, Width{WIDTH_WORD, 4}}) {
        // Counts from 1 to 9 cover odd and even lengths of each width; the longest run, nine
        // words, takes 36 bytes from kDst.
        for (uint32_t count = 1; count <= 9; ++count) {
            SpanMemory memory;
            // Four different bytes, so that a run using the wrong width or the wrong end of the
            // source word gives a different value.
            memory.bus_write(kSrc, 0x44332211u, 4);
            vboard::Nvic nvic;
            Dma dma{memory, nvic};
            dma.reset();
            dma.write(DMA_BASE + DMATCTL0, kTrigger);
            dma.write(DMA_BASE + DMASA0, kSrc);
            dma.write(DMA_BASE + DMADA0, kDst);
            // More than the largest count, so the block does not end during the run.
            dma.write(DMA_BASE + DMASZ0, 40);
            dma.write(DMA_BASE + DMACTL0,
                      ctl(TM_SINGLE, width.field, width.field, INCR_UNCHANGED, INCR_INCREMENT) | DMACTL_DMAEN);
            dma.trigger(kTrigger, count);
            // A single element is one store, by the bus, either way.
            EXPECT_EQ(memory.spans > 0, count > 1)
                << "a run goes in by plain stores, " << width.bytes << " x " << count;
            // Word width is handled apart because shifting a 32-bit value by 32 is undefined in
            // C++. For a half word the mask is 0xFFFF and the expected element 0x2211.
            const uint32_t mask = width.bytes == 4 ? ~0u : (1u << (8u * width.bytes)) - 1u;
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(memory.bus_read(kDst + i * width.bytes, width.bytes), 0x44332211u & mask)
                    << width.bytes << "-byte element " << i << " of " << count;
            }
            // The bytes just before and just after the run must still hold the 0xEE fill; an
            // element too many or a start too low would overwrite one of them.
            EXPECT_EQ(*memory.at(kDst - 1), 0xEE) << "before the run, " << width.bytes << " x " << count;
            EXPECT_EQ(*memory.at(kDst + count * width.bytes), 0xEE)
                << "after the run, " << width.bytes << " x " << count;
            EXPECT_EQ(dma.read(DMA_BASE + DMADA0), kDst + count * width.bytes);
        }
    }
}

// A trigger that moves one element goes element by element, a run of them
// by plain stores: `elements` triggers of one must leave memory, registers
// and interrupt status as one trigger of `elements` does, in every mode a
// run can take and on memory that offers no spans.
struct OneByOneCase {
    const char *name;
    uint32_t control;
    uint32_t size;
    uint32_t elements;
    bool spans = true;
};

constexpr uint32_t kFixedHalves = ctl(TM_SINGLE, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT);

// The rows take runs that stop inside the block, end exactly on it, and go past it: with size 5
// and 7 triggers the last two must move nothing. The repeated row goes twice round a block of
// three and two elements into the third. Rows with a moving source or a fixed destination cannot
// be filled with one repeated value at rising addresses.
const OneByOneCase kOneByOne[] = {
    {"half_words_inside_the_block", kFixedHalves, 6, 4},
    {"half_words_to_the_block_end_and_past_it", kFixedHalves, 5, 7},
    {"bytes", ctl(TM_SINGLE, WIDTH_BYTE, WIDTH_BYTE, INCR_UNCHANGED, INCR_INCREMENT), 9, 9},
    {"words", ctl(TM_SINGLE, WIDTH_WORD, WIDTH_WORD, INCR_UNCHANGED, INCR_INCREMENT), 4, 3},
    {"half_word_into_word", ctl(TM_SINGLE, WIDTH_HALF, WIDTH_WORD, INCR_UNCHANGED, INCR_INCREMENT), 5, 5},
    {"word_into_byte", ctl(TM_SINGLE, WIDTH_WORD, WIDTH_BYTE, INCR_UNCHANGED, INCR_INCREMENT), 7, 6},
    {"repeated_single_round_the_block", ctl(TM_RPTSNGL, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 3, 8},
    {"fill_of_half_words_from_a_word",
     ctl_em(TM_SINGLE, EM_FILL, WIDTH_WORD, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 4, 4},
    {"moving_source_element_by_element", ctl(TM_SINGLE, WIDTH_HALF, WIDTH_HALF, INCR_INCREMENT, INCR_INCREMENT), 6, 5},
    {"fixed_destination", ctl(TM_RPTSNGL, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_UNCHANGED), 3, 4},
    {"memory_without_spans", kFixedHalves, 4, 4, false},
    {"an_empty_block_moves_nothing", kFixedHalves, 0, 3},
};

class DmaOneByOne : public ::testing::TestWithParam<OneByOneCase> {};

TEST_P(DmaOneByOne, EndsAsOneTriggerOfAllOfThem) {
    const OneByOneCase &c = GetParam();
    vboard::Nvic nvic;
    // Each channel gets its own memory, both starting from the same fill, so the complete contents
    // can be compared at the end.
    SpanMemory single_memory{c.spans};
    SpanMemory run_memory{c.spans};
    Dma single{single_memory, nvic};
    Dma run{run_memory, nvic};
    for (Dma *d : {&single, &run}) {
        d->reset();
        d->write(DMA_BASE + DMATCTL0, kTrigger);
        d->write(DMA_BASE + DMASA0, kSrc);
        d->write(DMA_BASE + DMADA0, kDst);
        d->write(DMA_BASE + DMASZ0, c.size);
        d->write(DMA_BASE + DMACTL0, c.control | DMACTL_DMAEN);
    }
    // Eight different words from kSrc on: 0x44332211, 0x45342312 and so on. A moving source
    // therefore picks up a different value at each element, and a wrong source step shows.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t value = 0x44332211u + 0x01010101u * i;
        single_memory.bus_write(kSrc + 4u * i, value, 4);
        run_memory.bus_write(kSrc + 4u * i, value, 4);
    }
    uint64_t single_blocks = 0;
    for (uint32_t i = 0; i < c.elements; ++i) {
        // What the single triggers return is added up and must equal what the one large trigger
        // returns, also when the run passes the end of a block.
        single_blocks += single.trigger(kTrigger);
    }
    EXPECT_EQ(single_blocks, run.trigger(kTrigger, c.elements));
    // Compares the whole array, so stray stores outside the run count as differences too.
    EXPECT_EQ(single_memory.contents(), run_memory.contents());
    // The control register is included because a finished block clears DMAEN, and RIS because it
    // sets the channel's interrupt bit; both must happen in the run as they do one by one.
    for (uint32_t offset : {DMACTL0, DMASA0, DMADA0, DMASZ0, cpu_int::RIS}) {
        EXPECT_EQ(single.read(DMA_BASE + offset), run.read(DMA_BASE + offset)) << std::hex << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaOneByOne, ::testing::ValuesIn(kOneByOne),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Software requests, every channel, the fill and table modes, the
// interrupt.

constexpr uint32_t chan(unsigned n, uint32_t reg0) {
    // The trigger selects lie 4 bytes apart, one word per channel, while the other registers
    // repeat every CHANNEL_STRIDE. `reg0` must be the channel 0 offset of the register.
    return reg0 == DMATCTL0 ? DMATCTL0 + 4u * n : reg0 + CHANNEL_STRIDE * n;
}
constexpr uint32_t kWords = ctl(TM_SINGLE, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT);
// The Nvic numbers pending exceptions, so the DMA's interrupt number has to be offset by kFirstIrq
// before is_pending can be asked.
constexpr int kDmaPending = vboard::Nvic::kFirstIrq + Dma::kIrq;

class DmaChannels : public DmaModel {
protected:
    // Same order as setup, with the enable last. The software trigger is the default, so a channel
    // set up this way moves through request unless a test selects a peripheral.
    void setup_channel(unsigned n, uint32_t control, uint32_t size, uint32_t src, uint32_t dst,
                       uint32_t trigger = TRIGGER_SOFTWARE) {
        wr(chan(n, DMATCTL0), trigger);
        wr(chan(n, DMASA0), src);
        wr(chan(n, DMADA0), dst);
        wr(chan(n, DMASZ0), size);
        wr(chan(n, DMACTL0), control | DMACTL_DMAEN);
    }
    // Writes back the control register as it reads now. A channel that stopped at the end of its
    // block reads with DMAEN clear, so the request does not enable it again by accident; writing
    // the original control value here would restart it.
    void request(unsigned n) { wr(chan(n, DMACTL0), rd(chan(n, DMACTL0)) | DMACTL_DMAREQ); }
};

// DMAREQ starts a channel as a trigger would: an element in the single
// modes, the whole rest of the block in the block modes.
struct RequestCase {
    const char *name;
    uint32_t mode;
    unsigned requests;
    int writes;
    uint32_t size_after;
    bool enabled_after;
};

// The block has four elements. Six single requests still give 4 writes, because the channel stops
// after the fourth; two requests in repeated block mode give 8 and leave the size reloaded to 4.
const RequestCase kRequests[] = {
    {"single_moves_an_element_per_request", TM_SINGLE, 2, 2, 2, true},
    {"single_stops_at_the_end_of_the_block", TM_SINGLE, 6, 4, 0, false},
    {"block_moves_the_block_on_one_request", TM_BLOCK, 1, 4, 0, false},
    {"a_stopped_block_channel_ignores_requests", TM_BLOCK, 3, 4, 0, false},
    {"repeated_block_restarts_and_stays_enabled", TM_RPTBLCK, 2, 8, 4, true},
};

class DmaRequest : public DmaChannels, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DmaRequest, SoftwareRequestMovesAsTheModeSays) {
    const RequestCase &c = GetParam();
    setup_channel(0, ctl(c.mode, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT), 4, kSrc, kDst);
    for (unsigned i = 0; i < c.requests; ++i) {
        request(0);
    }
    EXPECT_EQ(memory.writes, c.writes);
    EXPECT_EQ(rd(DMASZ0), c.size_after);
    EXPECT_EQ(dma.enabled(0), c.enabled_after);
    // The second element is compared because each row moves at least two.
    EXPECT_EQ(memory.peek(kDst + 4u, 4), memory.peek(kSrc + 4u, 4));
    EXPECT_EQ(rd(DMACTL0) & DMACTL_DMAREQ, 0u) << "the request bit clears itself";
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaRequest, ::testing::ValuesIn(kRequests),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DmaChannels, ARequestOnADisabledChannelMovesNothingAndOneWithTheEnableStartsIt) {
    setup_channel(0, kWords, 2, kSrc, kDst);
    // setup_channel had enabled the channel; this store clears DMAEN and sets the request
    // together, and the request must not win.
    wr(DMACTL0, kWords | DMACTL_DMAREQ);  // DMAEN clear
    EXPECT_EQ(memory.writes, 0);
    // Enable and request in one store: the channel must be started first and then move one
    // element.
    wr(DMACTL0, kWords | DMACTL_DMAEN | DMACTL_DMAREQ);
    EXPECT_EQ(memory.writes, 1);
}

// Each channel has its own registers, its own trigger and its own bit in
// the interrupt status.
TEST_F(DmaChannels, EveryChannelTransfersOnItsOwn) {
    // Channel n gets a block of 2 + n bytes and its own 8-byte slot at both ends, so the blocks do
    // not overlap and each length tells which channel moved.
    for (unsigned n = 0; n < Dma::kChannels; ++n) {
        setup_channel(n, ctl(TM_BLOCK, WIDTH_BYTE, WIDTH_BYTE, INCR_INCREMENT, INCR_INCREMENT), 2 + n, kSrc + 8u * n,
                      kDst + 8u * n);
    }
    request(1);
    // Only channel 1's block has ended, so only bit 1 is set; channels 0 and 2 are enabled but
    // still waiting.
    EXPECT_EQ(rd(cpu_int::RIS), 1u << 1);
    EXPECT_EQ(memory.writes, 3);
    EXPECT_EQ(memory.peek(kDst + 8u, 3), memory.peek(kSrc + 8u, 3));
    EXPECT_EQ(memory.peek(kDst, 4), 0u) << "channel 0 did not move";
    EXPECT_TRUE(dma.enabled(0));
    EXPECT_FALSE(dma.enabled(1));
    request(2);
    request(0);
    // 7 is bits 0, 1 and 2: the bit of channel 1 stays set while the other two blocks end.
    EXPECT_EQ(rd(cpu_int::RIS), 7u);
    EXPECT_EQ(memory.peek(kDst + 16u, 4), memory.peek(kSrc + 16u, 4));
    // Channel 2 moved its 2 + 2 = 4 bytes from its slot at kSrc + 16.
    EXPECT_EQ(rd(chan(2, DMASA0)), kSrc + 16u + 4u);
}

TEST_F(DmaChannels, APeripheralTriggerReachesTheChannelThatSelectsIt) {
    setup_channel(0, kWords, 4, kSrc, kDst, TRIGGER_SOFTWARE);
    setup_channel(2, kWords, 4, kSrc, kDst + 0x40u, kTrigger);
    // Asked by trigger, not by channel number: the answer is the size of channel 2, the one that
    // selected kTrigger.
    EXPECT_EQ(dma.block_remaining(kTrigger), 4u);
    dma.trigger(kTrigger);
    EXPECT_EQ(rd(chan(2, DMASZ0)), 3u);
    EXPECT_EQ(rd(chan(0, DMASZ0)), 4u);
    EXPECT_EQ(memory.peek(kDst + 0x40u, 4), memory.peek(kSrc, 4));
}

// The channel that takes a peripheral trigger is the first enabled one whose
// DMATCTL selects it (no internal trigger). The model keeps the answer from
// store to store: after every store, transfer, block end and reset of a long
// walk through them it must be what the registers, read back, say.
class DmaServing : public DmaChannels {
protected:
    // Works the answer out afresh from register reads on each call, as a yardstick for the one the
    // model keeps. The lowest-numbered matching channel wins; -1 means that no channel takes the
    // trigger.
    int channel_by_the_registers(uint32_t trigger) {
        for (unsigned n = 0; n < Dma::kChannels; ++n) {
            const uint32_t tctl = rd(chan(n, DMATCTL0));
            if ((rd(chan(n, DMACTL0)) & DMACTL_DMAEN) != 0 && (tctl & DMATCTL_DMATINT) == 0 &&
                (tctl & DMATCTL_DMATSEL_MASK) == trigger) {
                return static_cast<int>(n);
            }
        }
        return -1;
    }
    void expect_the_registers_channel_everywhere(int step) {
        // Goes one past the largest value DMATSEL can hold. No channel can select that number, so
        // the model must answer that it is not served.
        for (uint32_t trigger = 0; trigger <= DMATCTL_DMATSEL_MASK + 1u; ++trigger) {
            const int n = channel_by_the_registers(trigger);
            ASSERT_EQ(dma.serves(trigger), n >= 0) << "step " << step << ", trigger " << trigger;
            // With no serving channel the remaining size must be 0, not a leftover from a channel
            // that has stopped.
            ASSERT_EQ(dma.block_remaining(trigger), n >= 0 ? rd(chan(static_cast<unsigned>(n), DMASZ0)) : 0u)
                << "step " << step << ", trigger " << trigger;
        }
    }
};

TEST_F(DmaServing, TheChannelTakingATriggerFollowsEveryStoreAndBlockEnd) {
    constexpr uint32_t kSelects[] = {TRIGGER_SOFTWARE, kTrigger, kTrigger + 1u, DMATCTL_DMATSEL_MASK,
                                     kTrigger | DMATCTL_DMATINT};
    constexpr uint32_t kModes[] = {TM_SINGLE, TM_BLOCK, TM_RPTSNGL};
    // A fixed seed gives the same random numbers on each run, so a failing step number can be
    // found again.
    std::mt19937 random(27);
    // Gives a number from 0 to count - 1; count must not be 0.
    const auto pick = [&random](uint32_t count) { return static_cast<uint32_t>(random() % count); };
    // Destinations are 0x40 bytes apart and the sources fixed.
    for (unsigned n = 0; n < Dma::kChannels; ++n) {
        wr(chan(n, DMASA0), kSrc);
        wr(chan(n, DMADA0), kDst + 0x40u * n);
    }
    for (int step = 0; step < 3000; ++step) {
        const unsigned n = pick(Dma::kChannels);
        switch (pick(6)) {
            case 0:
                wr(chan(n, DMATCTL0), kSelects[pick(std::size(kSelects))]);
                break;
            case 1: {
                // The repeat modes on channel 0 only: a BASIC channel refuses them.
                const uint32_t mode = kModes[pick(n == 0 ? 3u : 2u)];
                // The enable bit is set in two of three cases, so stores that stop a running
                // channel are also part of the walk.
                wr(chan(n, DMACTL0), ctl(mode, WIDTH_BYTE, WIDTH_BYTE, INCR_UNCHANGED, INCR_INCREMENT) |
                                         (pick(3) != 0 ? DMACTL_DMAEN : 0u));
                break;
            }
            case 2:
                // Blocks of one to three elements end often, which exercises the change of serving
                // channel at a block end.
                wr(chan(n, DMASZ0), 1u + pick(3));
                break;
            case 3:
                // Picks entries 1 to 3 of kSelects, leaving out the software trigger and the one
                // carrying the DMATINT flag. Up to three triggers at once can cross the end of a
                // block.
                dma.trigger(kSelects[1u + pick(3)], 1u + pick(3));
                break;
            case 4:
                request(n);
                break;
            default:
                // One in twenty of the default steps resets, about one step in 120 overall, or
                // some 25 in the walk; the rest change nothing. More frequent resets would keep
                // clearing the state the walk builds up.
                if (pick(20) == 0) {
                    dma.reset();
                }
                break;
        }
        expect_the_registers_channel_everywhere(step);
    }
    // Two enabled channels on one trigger and internal triggers are reported;
    // the walk passes through both on purpose.
    expected_reports = reports.size();
}

// Fill: DMASA holds the value itself; table: the source holds (address,
// value) pairs and each element stores a value at its address.
TEST_F(DmaChannels, FillModeWritesTheSourceRegistersValueToEveryElement) {
    // Not an address with data behind it: a channel that read through DMASA instead of using its
    // value would store 0.
    constexpr uint32_t kPattern = 0xF711BEEFu;
    setup_channel(0, ctl_em(TM_BLOCK, EM_FILL, WIDTH_WORD, WIDTH_WORD, INCR_UNCHANGED, INCR_INCREMENT), 5, kPattern,
                  kDst);
    request(0);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(memory.peek(kDst + 4u * i, 4), kPattern) << i;
    }
    EXPECT_EQ(memory.peek(kDst + 20u, 4), 0u);
    // The source register must still hold the pattern after the block, since it is data here and
    // not a moving address.
    EXPECT_EQ(rd(DMASA0), kPattern);
    EXPECT_EQ(rd(DMADA0), kDst + 20u);
}

TEST_F(DmaChannels, FillModeTakesTheDestinationWidth) {
    setup_channel(0, ctl_em(TM_SINGLE, EM_FILL, WIDTH_WORD, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 3, 0xAABBCCDDu,
                  kDst);
    // In single mode each request stores one half word, the low half 0xCCDD of the source value.
    // Two of them fill the first word and the third element stays undone, so the next word is 0.
    request(0);
    request(0);
    EXPECT_EQ(memory.peek(kDst, 4), 0xCCDDCCDDu);
    EXPECT_EQ(memory.peek(kDst + 4u, 4), 0u);
}

TEST_F(DmaChannels, TableModeStoresEachValueAtItsAddress) {
    constexpr uint32_t kTable = kSrc;
    // Out of order and with gaps, so that storing at consecutive addresses would not give the same
    // result.
    const uint32_t targets[] = {kDst + 0x10u, kDst, kDst + 0x24u};
    for (uint32_t i = 0; i < 3; ++i) {
        // Each pair takes 8 bytes: the target address first, the value 4 bytes after it.
        memory.bus_write(kTable + 8u * i, targets[i], 4);
        memory.bus_write(kTable + 8u * i + 4u, 0x10101010u * (i + 1), 4);
    }
    memory.writes = 0;
    // The destination register is pointed at the table itself. Stores must go to the address in
    // each pair; one that followed DMADA would land on the table and miss the targets.
    setup_channel(0, ctl_em(TM_BLOCK, EM_TABLE, WIDTH_LONG, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT), 3, kTable,
                  kTable);
    request(0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(memory.peek(targets[i], 4), 0x10101010u * (i + 1)) << i;
    }
    EXPECT_EQ(memory.writes, 3) << "nothing written but the table's targets";
    // Three pairs of 8 bytes each move the source on by 24.
    EXPECT_EQ(rd(DMASA0), kTable + 24u);
    EXPECT_EQ(rd(cpu_int::RIS), 1u);
}

TEST_F(DmaChannels, AStrideSkipsElementsBetweenTransfers) {
    // INCR_STRIDE_2 + 1 is a step of three elements. With half words the destination goes 6 bytes
    // further each time, kDst, kDst + 6, kDst + 12, and ends at kDst + 18.
    setup_channel(0, ctl(TM_BLOCK, WIDTH_HALF, WIDTH_HALF, INCR_INCREMENT, INCR_STRIDE_2 + 1), 3, kSrc, kDst);
    request(0);
    EXPECT_EQ(memory.peek(kDst, 2), memory.peek(kSrc, 2));
    EXPECT_EQ(memory.peek(kDst + 6u, 2), memory.peek(kSrc + 2u, 2));
    EXPECT_EQ(memory.peek(kDst + 12u, 2), memory.peek(kSrc + 4u, 2));
    // The bytes between the first and second element are stepped over and stay unwritten.
    EXPECT_EQ(memory.peek(kDst + 2u, 4), 0u);
    EXPECT_EQ(rd(DMADA0), kDst + 18u);
}

// The CPU interrupt: a bit per channel, the DMA line while MIS is non-zero,
// IIDX giving the lowest pending channel and taking it off.
TEST_F(DmaChannels, TheEndOfABlockRaisesTheLineOfAnUnmaskedChannel) {
    setup_channel(1, ctl(TM_BLOCK, WIDTH_BYTE, WIDTH_BYTE, INCR_INCREMENT, INCR_INCREMENT), 2, kSrc, kDst);
    setup_channel(2, ctl(TM_BLOCK, WIDTH_BYTE, WIDTH_BYTE, INCR_INCREMENT, INCR_INCREMENT), 2, kSrc, kDst + 8u);
    // Unmasks channel 2 alone, so that channel 1 can set its raw status without raising the line.
    wr(cpu_int::IMASK, 1u << 2);
    request(1);
    EXPECT_EQ(rd(cpu_int::RIS), 1u << 1);
    EXPECT_EQ(rd(cpu_int::MIS), 0u);
    EXPECT_FALSE(nvic.is_pending(kDmaPending)) << "channel 1 is masked";
    request(2);
    EXPECT_EQ(rd(cpu_int::MIS), 1u << 2);
    EXPECT_TRUE(nvic.is_pending(kDmaPending));
    // Now channels 1 and 2 are both unmasked, and the raw bit of channel 1 from before becomes
    // visible to IIDX.
    wr(cpu_int::IMASK, 6u);
    // The order of these reads matters: each one returns the lowest pending channel and clears its
    // bit, so channel 1 comes first, then channel 2, then 0 for nothing pending. RIS is empty
    // afterwards without any store to ICLR.
    EXPECT_EQ(rd(cpu_int::IIDX), IIDX_DMACH0 + 1u);
    EXPECT_EQ(rd(cpu_int::IIDX), IIDX_DMACH0 + 2u);
    EXPECT_EQ(rd(cpu_int::IIDX), 0u);
    EXPECT_EQ(rd(cpu_int::RIS), 0u);
}

TEST_F(DmaChannels, IclrClearsBySetBitsAndReadsZeroForDriverLibsReadModifyWrite) {
    wr(cpu_int::IMASK, 7u);
    // 5 sets the bits of channels 0 and 2 without any transfer.
    wr(cpu_int::ISET, 5u);
    EXPECT_EQ(rd(cpu_int::RIS), 5u);
    EXPECT_EQ(rd(cpu_int::ICLR), 0u);
    // ICLR has to read 0 for this to work. If it returned the pending bits, the OR would give 5
    // and clear channel 0 as well; as it is only 4 is written and RIS keeps 1.
    wr(cpu_int::ICLR, rd(cpu_int::ICLR) | 4u);
    EXPECT_EQ(rd(cpu_int::RIS), 1u);
    EXPECT_EQ(rd(cpu_int::ISET), 0u);
}

// Settings the model does not follow: each is reported where it is written.
struct RefusalCase {
    const char *name;
    uint32_t offset;
    uint32_t value;
};

// No row adds DMACTL_DMAEN, so the report must come from storing the setting, not from a later
// transfer. The same kind of setting can be accepted on one channel and refused on another: repeat
// and fill modes work on channel 0 above, but are reported on channels 1 and 2.
const RefusalCase kRefusals[] = {
    {"gather_mode", DMACTL0, ctl_em(TM_BLOCK, EM_GATHER, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT)},
    {"table_mode_without_pairs", DMACTL0,
     ctl_em(TM_BLOCK, EM_TABLE, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT)},
    {"fill_mode_with_a_moving_source", DMACTL0,
     ctl_em(TM_BLOCK, EM_FILL, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT)},
    {"long_elements_outside_the_table_mode", DMACTL0,
     ctl(TM_BLOCK, WIDTH_LONG, WIDTH_LONG, INCR_INCREMENT, INCR_INCREMENT)},
    {"reserved_step", DMACTL0, ctl(TM_BLOCK, WIDTH_WORD, WIDTH_WORD, 4u, INCR_INCREMENT)},
    {"early_interrupt", DMACTL0, kWords | (1u << 4)},
    {"automatic_enable", DMACTL0, kWords | (1u << 2)},
    {"repeat_mode_on_a_basic_channel", chan(1, DMACTL0),
     ctl(TM_RPTSNGL, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT)},
    {"fill_mode_on_a_basic_channel", chan(2, DMACTL0),
     ctl_em(TM_BLOCK, EM_FILL, WIDTH_WORD, WIDTH_WORD, INCR_UNCHANGED, INCR_INCREMENT)},
    {"internal_trigger", DMATCTL0, DMATCTL_DMATINT | 1u},
    {"round_robin_priority", DMAPRIO, 1u},
    {"early_interrupt_mask", cpu_int::IMASK, INT_PREIRQCH0},
    {"address_error_interrupt", cpu_int::IMASK, INT_ADDRERR},
    {"a_fourth_channel", chan(3, DMACTL0), kWords},
    {"the_event_publisher", 0x444u, 1u},
};

class DmaRefusal : public DmaChannels, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DmaRefusal, IsReportedWithItsAddressAndValue) {
    const RefusalCase &c = GetParam();
    // Set before the store, so TearDown expects the report even if a check below ends the test
    // early.
    expected_reports = 1;
    wr(c.offset, c.value);
    // Has to be an ASSERT: the lines after it index the first report, which must exist. The count
    // also rules out reporting one store twice.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, DMA_BASE + c.offset);
    EXPECT_EQ(reports[0].value, c.value);
    EXPECT_TRUE(reports[0].is_write);
}

INSTANTIATE_TEST_SUITE_P(Settings, DmaRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DmaChannels, TwoEnabledChannelsOnOnePeripheralTriggerAreReported) {
    setup_channel(0, kWords, 4, kSrc, kDst, kTrigger);
    // One channel on the trigger is no conflict, so nothing may be reported yet.
    EXPECT_TRUE(reports.empty());
    setup_channel(1, kWords, 4, kSrc, kDst + 0x40u, kTrigger);
    expected_reports = 1;
    ASSERT_EQ(reports.size(), 1u);
    // The report names the control register of channel 1: the conflict arises when the second
    // channel is enabled, not when its DMATCTL selects the trigger a moment earlier.
    EXPECT_EQ(reports[0].address, DMA_BASE + chan(1, DMACTL0));
}

}  // namespace
