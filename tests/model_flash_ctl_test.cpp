// The flash controller's commands beyond the calibration save's erase and
// 64-bit program, as DriverLib drives them: programs of 8, 16, 32 and 64 bits
// with and without ECC, read verify, blank verify, the protection registers
// DriverLib writes, the command fields the model refuses (each reported by
// its register), and the factory constants DriverLib reads.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/factoryregion.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;
using namespace mspm0::flashctl;

using vboard::testing::SilentInput;

// Drives a simulated MCU through register reads and writes and checks what its flash controller
// and factory words do in answer. A fixture owns the flash array, the MCU built on it and a list
// that collects reports of unimplemented accesses. Its helpers set up the command registers, start
// a command, move simulated time past its end and return the status. The tests then compare that
// status, the array's bytes and ECC, and the collected reports. Two parameterized suites run one
// test body over a table, one for program sizes and one for refused commands.
constexpr uint32_t kBase = mspm0::FLASHCTL_BASE;
// With 8-byte flash words, kWord + 8, + 16 and + 24 are the next three words of the same sector,
// so a single sector erase at kWord covers them too.
constexpr uint32_t kWord = 0x1000;  // sector 4, a flash word address as in TI's examples

// GoogleTest builds a new fixture for each test and each table row, so the array, the registers
// and the report list never carry over from one to the next.
class FlashCommands : public ::testing::Test {
protected:
    FlashCommands() {
        // Installed in the constructor's body, after the members exist, so the handler can append
        // to reports straight away. It captures this, which ties it to the fixture's lifetime.
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { reports.push_back(a); });
    }
    // The destructor's body runs before the members are destroyed, so the capturing handler is
    // gone before the vector it appends to.
    ~FlashCommands() override { set_unimplemented_handler(previous_); }

    uint32_t read(uint32_t address) { return mcu.read32(address); }
    void write(uint32_t address, uint32_t value) { mcu.write32(address, value); }
    uint32_t statcmd() { return read(kBase + STATCMD); }
    // Runs a command to its end, after a clear-status as DriverLib issues
    // them; returns STATCMD then.
    uint32_t run(uint32_t type, uint32_t address, uint32_t byten = 0, uint32_t low = 0, uint32_t high = 0) {
        // STATCMD is compared whole, so the outcome of the command before must not remain in it.
        // Clearing is itself a command and needs its own time to pass before the next one is set
        // up.
        write(kBase + CMDTYPE, COMMAND_CLEARSTATUS);
        write(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        mcu.advance_to(mcu.now() + FlashCtl::kClearStatusCycles);
        // Only commands that change the array get their sector unprotected. Verifies go ahead with
        // protection in place, which shows that they don't need it lifted.
        if ((type & CMDTYPE_COMMAND_MASK) == COMMAND_ERASE || (type & CMDTYPE_COMMAND_MASK) == COMMAND_PROGRAM) {
            // A 0 bit unprotects a sector: address 0x1000 is sector 4, so the mask is 0xFFFFFFEF.
            // It is written for each command because the controller protects the sectors again at
            // a command's end. The address must lie in sectors 0 to 31, as a larger shift of a
            // 32-bit value is undefined.
            write(kBase + CMDWEPROTA, ~(1u << (address / mspm0::FLASH_SECTOR_SIZE)));
        }
        // The fields go in first and CMDEXEC last, since that write starts the command with
        // whatever the registers hold. CMDCTL and CMDDATAECC0 are left alone here, so a test's
        // settings there apply to later calls until it changes them.
        write(kBase + CMDTYPE, type);
        write(kBase + CMDBYTEN, byten);
        write(kBase + CMDADDR, address);
        write(kBase + CMDDATA0, low);
        write(kBase + CMDDATA1, high);
        write(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        // One wait, the erase time plus a cycle, serves all command types. Tests that look at a
        // command while it is in progress therefore write the registers themselves.
        mcu.advance_to(mcu.now() + FlashCtl::kEraseCycles + 1);
        return statcmd();
    }
    uint32_t program(uint32_t byten, uint32_t low, uint32_t high = 0) {
        return run(COMMAND_PROGRAM | SIZE_ONEWORD, kWord, byten, low, high);
    }
    uint32_t read_verify(uint32_t byten, uint32_t low, uint32_t high = 0) {
        return run(COMMAND_READVERIFY | SIZE_ONEWORD, kWord, byten, low, high);
    }
    // There is one ECC byte per flash word, so the byte address is divided by the word size:
    // 0x1000 / 8 gives index 512.
    uint8_t ecc_byte(uint32_t address) const { return flash.ecc[address / MainFlash::kWordBytes]; }

    // Tests compare for equality with these, so a stray in-progress or failure bit makes them fail
    // as well.
    static constexpr uint32_t kPassed = STATCMD_CMDDONE | STATCMD_CMDPASS;
    static constexpr uint32_t kVerifyFailed = STATCMD_CMDDONE | STATCMD_FAILVERIFY;

    // flash and input are declared before mcu because its initializer uses them, and members are
    // built in declaration order. Programs run through mcu show up in this flash object, which
    // lets tests inspect bytes and ECC without going through the registers.
    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
    std::vector<UnimplementedAccess> reports;

private:
    UnimplementedHandler previous_;
};

// DriverLib's CMDBYTEN values: its 8/16/32-bit programs put the value in
// CMDDATA0's low bits; bit 8 adds the ECC byte.
struct SizeCase {
    const char *name;
    uint32_t byten;
    uint32_t low;
    uint32_t high;
    std::array<uint8_t, 8> word;  // the flash word afterwards, lowest address first
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const SizeCase &c, std::ostream *out) { *out << c.name; }

class ProgramSizes : public FlashCommands, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ProgramSizes, AProgramWritesTheEnabledBytesAndAReadVerifyOfThemPassesWithTheSameEcc) {
    const SizeCase &c = GetParam();
    const bool with_ecc = (c.byten & CMDBYTEN_ECC) != 0;
    ASSERT_EQ(program(c.byten, c.low, c.high), kPassed);
    for (uint32_t b = 0; b < 8; ++b) {
        EXPECT_EQ(flash.bytes[kWord + b], c.word[b]) << "byte " << b;
    }
    // This can tell a programmed ECC byte from an erased one only while the generated code isn't
    // 0xFF, so data for a new ECC case has to meet that condition.
    EXPECT_EQ(ecc_byte(kWord) != 0xFF, with_ecc) << "the ECC byte is programmed with bit 8 only";
    EXPECT_EQ(ecc_byte(kWord + 8), 0xFF) << "the next word's stays erased";

    EXPECT_EQ(read_verify(c.byten, c.low, c.high), kPassed);
    // Bit 0 lies in the lowest byte, which every case enables, so the flipped bit is always among
    // those compared.
    EXPECT_EQ(read_verify(c.byten, c.low ^ 0x01u, c.high), kVerifyFailed) << "a data bit differs";
    // Toggling the ECC bit swaps the two kinds of verify. After a program with ECC, only the data
    // is compared and it matches; after one without, a generated code is compared with the erased
    // 0xFF.
    EXPECT_EQ(read_verify(c.byten ^ CMDBYTEN_ECC, c.low, c.high), with_ecc ? kPassed : kVerifyFailed)
        << "a verify of the data alone ignores the ECC byte; one with ECC finds it erased";
    EXPECT_TRUE(reports.empty());
}

// Words are stored lowest byte first: 0xABCDEF00 in CMDDATA0 becomes 00 EF CD AB, and CMDDATA1
// fills the upper four bytes. Bytes that are not enabled stay at the erased 0xFF. The names become
// parts of test names, so they may hold only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    DriverLib, ProgramSizes,
    ::testing::Values(
        SizeCase{"bits8", CMDBYTEN_8_WITHOUT_ECC, 0x11u, 0, {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits16", CMDBYTEN_16_WITHOUT_ECC, 0x2222u, 0, {0x22, 0x22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits32", CMDBYTEN_32_WITHOUT_ECC, 0x33333333u, 0, {0x33, 0x33, 0x33, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits64",
                 CMDBYTEN_64_WITHOUT_ECC,
                 0xABCDEF00u,
                 0x12345678u,
                 {0x00, 0xEF, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0x12}},
        SizeCase{"bits8_ecc", CMDBYTEN_8_WITH_ECC, 0x11u, 0, {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits16_ecc", CMDBYTEN_16_WITH_ECC, 0x2222u, 0, {0x22, 0x22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits32_ecc", CMDBYTEN_32_WITH_ECC, 0x33333333u, 0, {0x33, 0x33, 0x33, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}},
        SizeCase{"bits64_ecc",
                 CMDBYTEN_64_WITH_ECC,
                 0xABCDEF00u,
                 0x12345678u,
                 {0x00, 0xEF, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0x12}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlashCommands, TheEccByteFollowsTheDataAndCmddataecc0UnderTheOverride) {
    ASSERT_EQ(program(CMDBYTEN_64_WITH_ECC, 0x01234567u, 0x89ABCDEFu), kPassed);
    const uint8_t generated = ecc_byte(kWord);
    EXPECT_EQ(read_verify(CMDBYTEN_64_WITH_ECC, 0x01234567u, 0x89ABCDEFu), kPassed);

    // The same data at the next word, its ECC byte from CMDDATAECC0 instead.
    const uint8_t manual = static_cast<uint8_t>(generated ^ 0x5Au);
    // With the override on, the ECC byte comes from CMDDATAECC0. The XOR with 0x5A flips four
    // bits, so manual can't equal the code generated for the first word.
    write(kBase + CMDCTL, CMDCTL_ECCGENOVR);
    write(kBase + CMDDATAECC0, manual);
    ASSERT_EQ(run(COMMAND_PROGRAM | SIZE_ONEWORD, kWord + 8, CMDBYTEN_64_WITH_ECC, 0x01234567u, 0x89ABCDEFu), kPassed);
    EXPECT_EQ(ecc_byte(kWord + 8), manual);
    EXPECT_EQ(run(COMMAND_READVERIFY | SIZE_ONEWORD, kWord + 8, CMDBYTEN_64_WITH_ECC, 0x01234567u, 0x89ABCDEFu),
              kPassed)
        << "the verify compares with CMDDATAECC0 too";
    // Turning the override off makes the verify generate its own code again, while the stored byte
    // is still the manual one.
    write(kBase + CMDCTL, 0);
    EXPECT_EQ(run(COMMAND_READVERIFY | SIZE_ONEWORD, kWord + 8, CMDBYTEN_64_WITH_ECC, 0x01234567u, 0x89ABCDEFu),
              kVerifyFailed)
        << "generated, the code is not the one stored";
    EXPECT_TRUE(reports.empty());
}

TEST_F(FlashCommands, BlankVerifyPassesOnAnErasedWordOnlyAndAnEraseMakesItBlankAgain) {
    const uint32_t blank = COMMAND_BLANKVERIFY | SIZE_ONEWORD;
    EXPECT_EQ(run(blank, kWord), kPassed);
    // 0xFE clears bit 0 alone, the least change that a blank verify has to notice.
    ASSERT_EQ(run(COMMAND_PROGRAM | SIZE_ONEWORD, kWord + 8, CMDBYTEN_8_WITHOUT_ECC, 0xFEu), kPassed);
    EXPECT_EQ(run(blank, kWord + 8), kVerifyFailed) << "one bit programmed";
    EXPECT_EQ(run(blank, kWord), kPassed) << "the word before it";
    // Programming 0xFF clears no cell, so the word stays blank even though its ECC byte was
    // programmed too.
    ASSERT_EQ(run(COMMAND_PROGRAM | SIZE_ONEWORD, kWord + 16, CMDBYTEN_8_WITH_ECC, 0xFFu), kPassed);
    EXPECT_EQ(run(blank, kWord + 16), kPassed) << "an erased word's code is the erased ECC byte";
    ASSERT_EQ(run(COMMAND_PROGRAM | SIZE_ONEWORD, kWord + 24, CMDBYTEN_8_WITH_ECC, 0x7Fu), kPassed);
    EXPECT_EQ(run(blank, kWord + 24), kVerifyFailed);
    ASSERT_EQ(run(COMMAND_ERASE | SIZE_SECTOR, kWord), kPassed);
    EXPECT_EQ(run(blank, kWord + 8), kPassed);
    EXPECT_EQ(run(blank, kWord + 24), kPassed) << "its ECC byte erased with it";
}

// The verify commands read the array: no protection to lift, in progress for
// their time, every sector protected again at their end, the array unchanged.
TEST_F(FlashCommands, AVerifyNeedsNoUnprotectRunsForItsTimeAndLeavesEverythingProtected) {
    for (const uint32_t type : {COMMAND_READVERIFY | SIZE_ONEWORD, COMMAND_BLANKVERIFY | SIZE_ONEWORD}) {
        write(kBase + CMDTYPE, COMMAND_CLEARSTATUS);
        write(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        mcu.advance_to(mcu.now() + FlashCtl::kClearStatusCycles);
        write(kBase + CMDWEPROTNM, 0);
        write(kBase + CMDTYPE, type);
        write(kBase + CMDBYTEN, CMDBYTEN_64_WITHOUT_ECC);
        // All ones match the erased word at kWord, so the read verify passes without a program
        // before it.
        write(kBase + CMDDATA0, 0xFFFFFFFFu);
        write(kBase + CMDDATA1, 0xFFFFFFFFu);
        write(kBase + CMDADDR, kWord);
        write(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        const Cycles start = mcu.now();
        EXPECT_EQ(mcu.flash().array_free_at(), start + FlashCtl::kVerifyCycles) << "the array is busy meanwhile";
        // The two checks pin the end to the exact cycle: still in progress one cycle before
        // kVerifyCycles, finished at it.
        mcu.advance_to(start + FlashCtl::kVerifyCycles - 1);
        EXPECT_EQ(statcmd(), STATCMD_CMDINPROGRESS);
        mcu.advance_to(start + FlashCtl::kVerifyCycles);
        EXPECT_EQ(statcmd(), kPassed) << "type " << type;
        // The register was set to 0 before the command, so reading all ones for the region proves
        // that the command's end restored it.
        EXPECT_EQ(read(kBase + CMDWEPROTNM), CMDWEPROT_REGION_ALL);
        EXPECT_EQ(mcu.flash().array_free_at(), 0u);
    }
    EXPECT_EQ(mcu.flash().commands_started(), 0u) << "no erase or program among them";
    EXPECT_TRUE(reports.empty());
}

// What DriverLib's protect and unprotect functions write: CMDWEPROTC, which
// has no bits on this part, and the other regions' registers, all protected
// again by the controller at a command's end.
TEST_F(FlashCommands, ProtectionRegistersReadAsDriverLibLeavesThemAndComeBackAtACommandsEnd) {
    EXPECT_EQ(read(kBase + CMDWEPROTC), 0u);
    write(kBase + CMDWEPROTC, 0xFFFFFFFFu);
    EXPECT_EQ(read(kBase + CMDWEPROTC), 0u);
    for (const uint32_t reg : {CMDWEPROTNM, CMDWEPROTTR, CMDWEPROTEN}) {
        EXPECT_EQ(read(kBase + reg), CMDWEPROT_REGION_ALL) << std::hex << reg;
        // With no command running, the value written stays. 0x5 differs from the protected value,
        // so the later check can see the controller put it back.
        write(kBase + reg, 0x5u);
        EXPECT_EQ(read(kBase + reg), 0x5u) << std::hex << reg;
    }
    ASSERT_EQ(run(COMMAND_ERASE | SIZE_SECTOR, kWord), kPassed);
    for (const uint32_t reg : {CMDWEPROTNM, CMDWEPROTTR, CMDWEPROTEN}) {
        EXPECT_EQ(read(kBase + reg), CMDWEPROT_REGION_ALL) << std::hex << reg;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(FlashCommands, WithDataVerifyAProgramThatWouldSetACellBackTo1FailsAndChangesNothing) {
    ASSERT_EQ(program(CMDBYTEN_8_WITHOUT_ECC, 0xF0u), kPassed);
    write(kBase + CMDCTL, CMDCTL_DATAVEREN);
    // 0xF0 has its low four cells at 0 and 0x0F asks for them as 1, which only an erase can do.
    // The later 0x30 just clears bits 6 and 7, so it is accepted.
    EXPECT_EQ(program(CMDBYTEN_8_WITHOUT_ECC, 0x0Fu), STATCMD_CMDDONE | STATCMD_FAILINVDATA);
    EXPECT_EQ(flash.bytes[kWord], 0xF0);
    EXPECT_EQ(program(CMDBYTEN_8_WITHOUT_ECC, 0x30u), kPassed) << "clearing bits only";
    EXPECT_EQ(flash.bytes[kWord], 0x30);
    write(kBase + CMDCTL, 0);
    // Without the check the program passes and the cells combine: 0x30 & 0x0F is 0x00.
    EXPECT_EQ(program(CMDBYTEN_8_WITHOUT_ECC, 0x0Fu), kPassed) << "without it the program ANDs";
    EXPECT_EQ(flash.bytes[kWord], 0x00);
}

// Every command the model does not follow is reported by the register that
// asks for it, ends at once done and failed, and leaves the array.
struct RefusedCase {
    const char *name;
    uint32_t cmdtype;
    uint32_t cmdctl;
    uint32_t byten;
    uint32_t address;
    uint32_t reported;  // offset of the register the report names (CMDADDR: the address itself)
};

void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }

class RefusedCommands : public FlashCommands, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCommands, AreReportedByTheirRegisterAndEndAtOnceFailed) {
    const RefusedCase &c = GetParam();
    // A copy taken before the command, to show afterwards that no byte of the array changed.
    const MainFlash before = flash;
    // Both sector protection registers are opened fully, so a refusal can't be put down to a
    // protected sector.
    write(kBase + CMDWEPROTA, 0);
    write(kBase + CMDWEPROTB, 0);
    write(kBase + CMDCTL, c.cmdctl);
    write(kBase + CMDTYPE, c.cmdtype);
    write(kBase + CMDBYTEN, c.byten);
    write(kBase + CMDADDR, c.address);
    write(kBase + CMDEXEC, CMDEXEC_EXECUTE);
    // Read with no time advanced, so the failed status has to be there as soon as CMDEXEC is
    // written.
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_FAILMISC) << "done at once: a poll for the end ends";
    EXPECT_FALSE(mcu.flash().busy());
    // An ASSERT, because the lines below index reports[0].
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, kBase + c.reported);
    EXPECT_TRUE(reports[0].is_write);
    // Time runs past a full erase so that a change scheduled for later would show up in the array.
    mcu.advance_to(mcu.now() + FlashCtl::kEraseCycles + 1);
    EXPECT_TRUE(flash.bytes == before.bytes);
    EXPECT_EQ(mcu.flash().commands_started(), 0u);
}

// Each row goes wrong in one field and names that field's register. For instance, 0x3FF enables
// bit 9, beyond the eight data bytes and the ECC bit 8 of one word, and kWord + 4 is not a
// multiple of 8.
INSTANTIATE_TEST_SUITE_P(
    ModelRefuses, RefusedCommands,
    ::testing::Values(
        RefusedCase{"EraseOfOneWord", COMMAND_ERASE | SIZE_ONEWORD, 0, 0, kWord, CMDTYPE},
        RefusedCase{"EraseOfTwoWords", COMMAND_ERASE | SIZE_TWOWORD, 0, 0, kWord, CMDTYPE},
        RefusedCase{"BankErase", COMMAND_ERASE | SIZE_BANK, 0, 0, kWord, CMDTYPE},
        RefusedCase{"ProgramOfTwoWords", COMMAND_PROGRAM | SIZE_TWOWORD, 0, 0xFF, kWord, CMDTYPE},
        RefusedCase{"ProgramOfASector", COMMAND_PROGRAM | SIZE_SECTOR, 0, 0xFF, kWord, CMDTYPE},
        RefusedCase{"BlankVerifyOfFourWords", COMMAND_BLANKVERIFY | SIZE_FOURWORD, 0, 0, kWord, CMDTYPE},
        RefusedCase{"ReadVerifyOfEightWords", COMMAND_READVERIFY | SIZE_EIGHTWORD, 0, 0xFF, kWord, CMDTYPE},
        RefusedCase{"ModeChange", COMMAND_MODECHANGE, 0, 0, kWord, CMDTYPE},
        RefusedCase{"CommandSeven", 7u, 0, 0, kWord, CMDTYPE},
        RefusedCase{"AddressOverride", COMMAND_ERASE | SIZE_SECTOR, CMDCTL_ADDRXLATEOVR, 0, kWord, CMDCTL},
        RefusedCase{"StairStepEraseOff", COMMAND_ERASE | SIZE_SECTOR, CMDCTL_SSERASEDIS, 0, kWord, CMDCTL},
        RefusedCase{"ASecondWordsBytes", COMMAND_PROGRAM | SIZE_ONEWORD, 0, 0x3FF, kWord, CMDBYTEN},
        RefusedCase{"ProgramOffAWordAddress", COMMAND_PROGRAM | SIZE_ONEWORD, 0, 0xFF, kWord + 4, CMDADDR},
        RefusedCase{"NonMainErase", COMMAND_ERASE | SIZE_SECTOR, 0, 0, mspm0::NONMAIN_BASE, CMDADDR}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The factory constants.

TEST_F(FlashCommands, TheFactoryConstantsGiveThisPartsSizesAndBankCountAndRefuseStores) {
    using namespace mspm0::factoryregion;
    const uint32_t sramflash = read(mspm0::FACTORYREGION_BASE + SRAMFLASH);
    EXPECT_EQ(sramflash & SRAMFLASH_MAINFLASH_SZ_MASK, 64u) << "KiB of main flash";
    EXPECT_EQ((sramflash & SRAMFLASH_SRAM_SZ_MASK) >> SRAMFLASH_SRAM_SZ_SHIFT, 4u) << "KiB of SRAM";
    // The bank count is compared in place, under its mask, while the SRAM size above is shifted
    // down to be read as a number.
    EXPECT_EQ(sramflash & SRAMFLASH_MAINNUMBANKS_MASK, SRAMFLASH_MAINNUMBANKS_ONEBANK);
    EXPECT_EQ(sramflash & SRAMFLASH_DATAFLASH_SZ_MASK, 0u);
    EXPECT_TRUE(reports.empty());

    // The word is known to be nonzero from the checks above, so a store of 0 that took effect
    // would show.
    write(mspm0::FACTORYREGION_BASE + SRAMFLASH, 0);
    EXPECT_EQ(read(mspm0::FACTORYREGION_BASE + SRAMFLASH), sramflash) << "read-only";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].is_write);
}

TEST_F(FlashCommands, AFactoryWordWhoseValueTheModelDoesNotKnowIsReported) {
    using namespace mspm0::factoryregion;
    for (const uint32_t offset : {TRACEID, DEVICEID, USERID, BSLPIN_UART, TEMP_SENSE0, BOOTCRC}) {
        // Cleared on each pass, so the single report expected below belongs to this offset's read.
        reports.clear();
        (void)read(mspm0::FACTORYREGION_BASE + offset);
        ASSERT_EQ(reports.size(), 1u) << std::hex << offset;
        EXPECT_EQ(reports[0].address, mspm0::FACTORYREGION_BASE + offset);
    }
}

}  // namespace
