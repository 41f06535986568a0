// The flash controller as TI's flash examples use it, by a program of our own
// on the emulator (tests/images/flash_commands.cpp): programs of every size
// with and without ECC read back and verify, a wrong word and a written one
// fail their verify, protection refuses a program and an erase, and code in
// flash cannot run while an erase does.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "dl_flashctl.h"
#include "test_image.h"

namespace {

using namespace vboard;

constexpr uint32_t kSector = 0xE000;
constexpr uint32_t kPassed = DL_FLASHCTL_COMMAND_STATUS_PASSED;
constexpr uint32_t kFailed = DL_FLASHCTL_COMMAND_STATUS_FAILED;
constexpr uint32_t kNone = DL_FLASHCTL_FAIL_TYPE_NO_FAILURE;
constexpr uint32_t kVerify = DL_FLASHCTL_FAIL_TYPE_VERIFY_ERROR;
constexpr uint32_t kProtect = DL_FLASHCTL_FAIL_TYPE_WRITE_ERASE_PROTECT;

class FlashImage : public TestImage {
protected:
    FlashImage() : TestImage("flash_commands") {}
    void SetUp() override {
        TestImage::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(run_until_equal("finished", 1, ms(100))) << halt_reason();
        }
    }
    std::array<uint8_t, 8> flash_word(uint32_t address) const {
        std::array<uint8_t, 8> bytes{};
        std::copy_n(flash.bytes.begin() + address, 8, bytes.begin());
        return bytes;
    }
};

struct Expected {
    uint32_t status;
    uint32_t fail_type;
};

TEST_F(FlashImage, EveryCommandEndsAsTisExamplesExpect) {
    std::vector<Expected> expected(23, Expected{kPassed, kNone});  // erase, blank verify, 8 programs, 8 verifies
    expected[18] = {kFailed, kVerify};                             // read verify of a wrong 64-bit word
    expected[19] = {kFailed, kVerify};                             // blank verify of a written word
    expected[20] = {kPassed, kNone};                               // blank verify of an untouched one
    expected[21] = {kFailed, kProtect};                            // program of a sector protected again
    expected[22] = {kFailed, kProtect};                            // erase under protectMainMemory
    ASSERT_EQ(word("commands"), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(word("statuses", i), expected[i].status) << "command " << i;
        EXPECT_EQ(word("fail_types", i), expected[i].fail_type) << "command " << i;
    }
}

// TI's flashctl_multiple_size_write lists the same layout for its four
// programs without ECC; the ECC ones repeat it a word further on.
TEST_F(FlashImage, EachSizeProgramsItsBytesOfTheWordAndTheEccOnesTheirEccByte) {
    const std::array<std::array<uint8_t, 8>, 4> words = {{{0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                          {0x22, 0x22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                          {0x33, 0x33, 0x33, 0x33, 0xFF, 0xFF, 0xFF, 0xFF},
                                                          {0x00, 0xEF, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0x12}}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(flash_word(kSector + 8 * i), words[i]) << "without ECC, word " << i;
        EXPECT_EQ(flash_word(kSector + 32 + 8 * i), words[i]) << "with ECC, word " << i;
        EXPECT_EQ(flash.ecc[(kSector + 8 * i) / 8], 0xFF) << "without ECC the ECC byte stays erased";
        EXPECT_NE(flash.ecc[(kSector + 32 + 8 * i) / 8], 0xFF) << "with ECC it is programmed";
    }
    EXPECT_EQ(flash_word(kSector + 64), (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "the refused program left its word erased";
}

// A single bank: nothing is fetched or read from flash while an erase runs.
// The poll from SRAM reads STATCMD throughout the erase; the one in flash is
// fetched only when it has ended, and its first read finds it done, as does
// an SRAM poll after a read of the flash's read view.
TEST_F(FlashImage, CodeInFlashWaitsForTheEraseAndCodeInSramRunsThroughIt) {
    EXPECT_EQ(word("polls_from_flash"), 1u);
    EXPECT_GT(word("polls_from_ram"), 1000u) << "an erase of 4 ms polled in a loop of a few cycles";
    EXPECT_EQ(words("polls_after_return"), (std::vector<uint32_t>{1, 1})) << "flash code an SRAM routine returns to";
    EXPECT_EQ(word("polls_after_view_read"), 1u) << "a read of the view at 0x0040_0000, from SRAM";
    EXPECT_EQ(word("view_word"), 0xABCDEF00u) << "the 64-bit program's low word";
}

// Forty SysTick periods go by during the erase; the handler, in flash, runs
// only once the erase has ended: for the first tick, whose entry waited for
// the vector fetch, and the one left pending meanwhile.
TEST_F(FlashImage, AnInterruptHandlerInFlashRunsOnlyAfterTheErase) {
    EXPECT_LE(word("ticks_during_erase"), 2u);
    EXPECT_GT(word("ticks"), 0u) << "the handler does run";
}

}  // namespace
