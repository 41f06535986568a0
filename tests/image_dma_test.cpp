// The DMA as TI's DMA examples use it, by a program of our own on the
// emulator (tests/images/dma_transfers.cpp): transfers started by DMAREQ
// move what the mode says and end with the channel's interrupt, taken
// through DMA_IRQHandler and its IIDX read.
#include <gtest/gtest.h>

#include <vector>

#include "test_image.h"

namespace {

using namespace vboard;

class DmaImage : public TestImage {
protected:
    DmaImage() : TestImage("dma_transfers") {}
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("finished", 1, ms(1))) << halt_reason();
        }
    }
};

TEST_F(DmaImage, ABlockCopyMovesEveryWordOnOneRequest) { EXPECT_EQ(words("copy_destination"), words("copy_source")); }

TEST_F(DmaImage, FillModeWritesTheSourceRegistersValue) {
    EXPECT_EQ(words("fill_destination"), std::vector<uint32_t>(6, 0xF711BEEFu));
}

TEST_F(DmaImage, TableModeStoresEachPairsValueAtItsAddress) {
    // Pair i stores 0x10101010 * (i + 1) at table_targets[2 - i]; the fourth target is no pair's.
    EXPECT_EQ(words("table_targets"), (std::vector<uint32_t>{0x30303030u, 0x20202020u, 0x10101010u, 0u}));
}

TEST_F(DmaImage, SingleTransfersMoveAByteARequestAndInterruptAfterTheLast) {
    EXPECT_EQ(word("single_destination"), word("copy_source") & 0xFFFFFFFFu);
    EXPECT_EQ(words("interrupts_after_request"), (std::vector<uint32_t>{0, 0, 0, 1}));
}

TEST_F(DmaImage, ADecrementingSourceReadsBackwards) {
    const uint16_t expected[] = {0xD4D4u, 0xC3C3u, 0xB2B2u, 0xA1A1u};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(half("backwards_destination", i), expected[i]) << i;
    }
}

TEST_F(DmaImage, EachBlockEndIsOneInterruptOfItsChannel) {
    EXPECT_EQ(words("interrupts"), (std::vector<uint32_t>{3, 1, 1}));
    EXPECT_EQ(word("unexpected_interrupts"), 0u);
    EXPECT_EQ(mcu.dma().interrupt_status(), 0u) << "every IIDX read took its channel's status off";
}

}  // namespace
