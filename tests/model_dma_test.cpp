// The DMA channel 0 model through its registers: a transfer moves only on
// the selected trigger of an enabled channel, elements of the configured
// widths go between incrementing, decrementing or fixed addresses, and the
// transfer mode decides what happens at the end of the block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "mcu/bus.h"
#include "mcu/dma.h"
#include "regs/dma.h"
#include "regs/memory_map.h"

namespace {

using namespace mspm0::dma;
using mspm0::DMA_BASE;
using vboard::Dma;

// Byte-addressed little-endian memory; unwritten bytes read 0.
class Memory final : public vboard::Bus {
public:
    uint32_t bus_read(uint32_t address, unsigned bytes) override {
        ++reads;
        uint32_t value = 0;
        for (unsigned b = 0; b < bytes; ++b) {
            value |= static_cast<uint32_t>(bytes_[address + b]) << (8u * b);
        }
        return value;
    }
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override {
        ++writes;
        for (unsigned b = 0; b < bytes; ++b) {
            bytes_[address + b] = static_cast<uint8_t>(value >> (8u * b));
        }
    }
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

constexpr uint32_t kSrc = 0x20000100u;
constexpr uint32_t kDst = 0x20000200u;
constexpr uint32_t kTrigger = TRIGGER_ADC0;

constexpr uint32_t ctl(uint32_t mode, uint32_t src_width, uint32_t dst_width, uint32_t src_incr, uint32_t dst_incr) {
    return (mode << DMACTL_DMATM_SHIFT) | (src_width << DMACTL_DMASRCWDTH_SHIFT) |
           (dst_width << DMACTL_DMADSTWDTH_SHIFT) | (src_incr << DMACTL_DMASRCINCR_SHIFT) |
           (dst_incr << DMACTL_DMADSTINCR_SHIFT);
}

class DmaModel : public ::testing::Test {
protected:
    DmaModel() {
        dma.reset();
        for (uint32_t i = 0; i < 64u; ++i) {
            memory.bus_write(kSrc - 32u + i, 0xA0u + i, 1);  // bytes around the source differ
        }
        memory.writes = 0;
    }

    uint32_t rd(uint32_t offset) { return dma.read(DMA_BASE + offset); }
    void wr(uint32_t offset, uint32_t value) { dma.write(DMA_BASE + offset, value); }
    void setup(uint32_t control, uint32_t size, uint32_t src = kSrc, uint32_t dst = kDst) {
        wr(DMATCTL0, kTrigger);
        wr(DMASA0, src);
        wr(DMADA0, dst);
        wr(DMASZ0, size);
        wr(DMACTL0, control | DMACTL_DMAEN);
    }

    Memory memory;
    Dma dma{memory};
};

TEST_F(DmaModel, ResetLeavesTheChannelDisabledWithEveryRegisterZero) {
    for (uint32_t offset : {DMATCTL0, DMACTL0, DMASA0, DMADA0, DMASZ0}) {
        EXPECT_EQ(rd(offset), 0u) << std::hex << offset;
    }
    EXPECT_FALSE(dma.enabled());
    EXPECT_TRUE(dma.owns(DMA_BASE + DMACTL0));
    EXPECT_FALSE(dma.owns(DMA_BASE + 0x2000u));
}

TEST_F(DmaModel, SizeIsSixteenBitsAndTheRequestBitIsNotKept) {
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
};

const TriggerCase kTriggers[] = {
    {"selected_trigger_moves", kTrigger, true, kTrigger, true},
    {"another_trigger_is_ignored", kTrigger, true, kTrigger + 1u, false},
    {"disabled_channel_ignores_it", kTrigger, false, kTrigger, false},
    {"internal_trigger_ignores_peripherals", kTrigger | DMATCTL_DMATINT, true, kTrigger, false},
};

class DmaTrigger : public DmaModel, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(DmaTrigger, MovesOnlyOnTheSelectedTrigger) {
    const TriggerCase &c = GetParam();
    setup(ctl(TM_SINGLE, WIDTH_WORD, WIDTH_WORD, INCR_INCREMENT, INCR_INCREMENT), 4);
    wr(DMATCTL0, c.tctl);
    if (!c.enable) {
        wr(DMACTL0, rd(DMACTL0) & ~DMACTL_DMAEN);
    }
    dma.trigger(c.raised);
    EXPECT_EQ(memory.writes, c.moves ? 1 : 0);
    EXPECT_EQ(rd(DMASZ0), c.moves ? 3u : 4u);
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
    setup(ctl(TM_SINGLE, c.src_width, c.dst_width, c.src_incr, c.dst_incr), 10);
    for (int i = 0; i < 3; ++i) {
        dma.trigger(kTrigger);
    }
    EXPECT_EQ(rd(DMASA0), c.src_after);
    EXPECT_EQ(rd(DMADA0), c.dst_after);
    EXPECT_EQ(rd(DMASZ0), 7u);
    EXPECT_EQ(memory.peek(kDst, 4), c.dst_word0);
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
    dma.trigger(kTrigger, 2);
    ASSERT_FALSE(dma.enabled());
    wr(DMACTL0, rd(DMACTL0) | DMACTL_DMAEN);
    EXPECT_EQ(rd(DMASA0), kSrc);
    EXPECT_EQ(rd(DMADA0), kDst);
    EXPECT_EQ(rd(DMASZ0), 2u);
}

// Skipping n elements of a repeating block leaves the channel where n
// transfers would have, without moving anything.
TEST_F(DmaModel, SkippingMatchesTransferring) {
    for (uint32_t n : {0u, 1u, 4u, 5u, 12u, 41u}) {
        SCOPED_TRACE(n);
        Memory other;
        Dma moved{other};
        Dma skipped{memory};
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
        const int writes = memory.writes;
        skipped.skip(n);
        EXPECT_EQ(memory.writes, writes);
        for (uint32_t offset : {DMASA0, DMADA0, DMASZ0}) {
            EXPECT_EQ(skipped.read(DMA_BASE + offset), moved.read(DMA_BASE + offset)) << std::hex << offset;
        }
    }
}

TEST_F(DmaModel, OnlyARepeatedSingleChannelOnItsTriggerReportsABlock) {
    setup(ctl(TM_RPTSNGL, WIDTH_HALF, WIDTH_HALF, INCR_UNCHANGED, INCR_INCREMENT), 40);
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
    SpanMemory() { bytes_.fill(0xEE); }
    uint32_t bus_read(uint32_t address, unsigned bytes) override {
        uint32_t value = 0;
        std::memcpy(&value, at(address), bytes);
        return value;
    }
    void bus_write(uint32_t address, uint32_t value, unsigned bytes) override {
        std::memcpy(at(address), &value, bytes);
    }
    uint8_t *bus_span(uint32_t address, uint32_t bytes) override {
        ++spans;
        return address >= kBase && address + bytes <= kBase + bytes_.size() ? at(address) : nullptr;
    }
    uint8_t *at(uint32_t address) { return bytes_.data() + (address - kBase); }

    static constexpr uint32_t kBase = kSrc;
    int spans = 0;

private:
    std::array<uint8_t, 0x200> bytes_{};
};

TEST(DmaFill, AFixedSourceRunFillsExactlyItsElementsAndNothingAround) {
    struct Width {
        uint32_t field;
        unsigned bytes;
    };
    for (const Width width : {Width{WIDTH_BYTE, 1}, Width{WIDTH_HALF, 2}, Width{WIDTH_WORD, 4}}) {
        for (uint32_t count = 1; count <= 9; ++count) {
            SpanMemory memory;
            memory.bus_write(kSrc, 0x44332211u, 4);
            Dma dma{memory};
            dma.reset();
            dma.write(DMA_BASE + DMATCTL0, kTrigger);
            dma.write(DMA_BASE + DMASA0, kSrc);
            dma.write(DMA_BASE + DMADA0, kDst);
            dma.write(DMA_BASE + DMASZ0, 40);
            dma.write(DMA_BASE + DMACTL0,
                      ctl(TM_SINGLE, width.field, width.field, INCR_UNCHANGED, INCR_INCREMENT) | DMACTL_DMAEN);
            dma.trigger(kTrigger, count);
            ASSERT_GT(memory.spans, 0) << "the run went element by element";
            const uint32_t mask = width.bytes == 4 ? ~0u : (1u << (8u * width.bytes)) - 1u;
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(memory.bus_read(kDst + i * width.bytes, width.bytes), 0x44332211u & mask)
                    << width.bytes << "-byte element " << i << " of " << count;
            }
            EXPECT_EQ(*memory.at(kDst - 1), 0xEE) << "before the run, " << width.bytes << " x " << count;
            EXPECT_EQ(*memory.at(kDst + count * width.bytes), 0xEE)
                << "after the run, " << width.bytes << " x " << count;
            EXPECT_EQ(dma.read(DMA_BASE + DMADA0), kDst + count * width.bytes);
        }
    }
}

}  // namespace
