// The virtual MCU where TI's material describes behaviour the firmware must
// cope with: the ADC clearing its DMA enable at the end of a DMA block, the
// flash controller's completion and clear-status rule, interrupt group 1's
// own pending flag, and a report for every register no model implements.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "device.h"
#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/cpuss.h"
#include "regs/dma.h"
#include "regs/flashctl.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/sysctl.h"
#include "regs/timer.h"
#include "support/powered_peripherals.h"

namespace {

using namespace vboard;

// Drives a simulated microcontroller through its registers, as firmware would, and moves simulated
// time forward by hand to see what each peripheral does and when. The common fixture joins flash,
// a constant analog input and a small RAM to one MCU; the fixtures derived from it add the set-up
// and shorthand for one peripheral. Tests change the input value between steps to tell new
// conversions from old ones, and look into the flash and RAM arrays directly to see what really
// arrived. Time stands still between calls that advance it, so checks can be placed on an exact
// cycle.
class ConstantInput final : public AnalogInput {
public:
    uint16_t convert(uint32_t, uint64_t) override { return code; }
    uint16_t code = 1000;
};

// Sixteen half-words of SRAM at its base, counting the DMA's writes.
class SmallRam final : public RamPort {
public:
    // The byte address is turned into a half-word index, so address base + 6 is entry 3. The
    // access width is ignored: callers must stay with half-words inside the first 32 bytes.
    uint32_t ram_read(uint32_t address, unsigned) override { return words[(address - mspm0::SRAM_BASE) / 2u]; }
    void ram_write(uint32_t address, uint32_t value, unsigned) override {
        words[(address - mspm0::SRAM_BASE) / 2u] = static_cast<uint16_t>(value);
        ++writes;
    }
    // Longer than the four-entry block the tests move, so that a write past the block's end lands
    // in an entry that can be checked.
    std::array<uint16_t, 16> words{};
    int writes = 0;
};

class VendorBehaviour : public ::testing::Test {
protected:
    VendorBehaviour() {
        mcu.set_ram(&ram);
        vboard::testing::power_up_peripherals(mcu);
    }
    uint32_t read(uint32_t address) { return mcu.read32(address); }
    void write(uint32_t address, uint32_t value) { mcu.write32(address, value); }
    void set_bits(uint32_t address, uint32_t bits) { write(address, read(address) | bits); }

    MainFlash flash;
    ConstantInput input;
    SmallRam ram;
    // Declared last because it is built from `flash` and `input`, and members are constructed in
    // the order of declaration.
    Mcu mcu{flash, input};
};

// --- ADC12 and DMA: one block per DMAEN.

class AdcDma : public VendorBehaviour {
protected:
    static constexpr uint32_t kBlock = 4;

    // ADC0 repeating MEM0 with one DMA request per result, DMA channel 0 in
    // repeated-single mode moving kBlock half-words from the SVT result view
    // to SRAM: the firmware's set-up on a shorter ring.
    void start() {
        using namespace mspm0::adc12;
        using namespace mspm0::dma;
        write(mspm0::DMA_BASE + DMACTL0, (TM_RPTSNGL << DMACTL_DMATM_SHIFT) | (WIDTH_HALF << DMACTL_DMASRCWDTH_SHIFT) |
                                             (WIDTH_HALF << DMACTL_DMADSTWDTH_SHIFT) |
                                             (INCR_INCREMENT << DMACTL_DMADSTINCR_SHIFT));
        write(mspm0::DMA_BASE + DMATCTL0, TRIGGER_ADC0);
        write(mspm0::DMA_BASE + DMASZ0, kBlock);
        write(mspm0::DMA_BASE + DMASA0, mspm0::ADC0_SVT_BASE + SVT_MEMRES0);
        write(mspm0::DMA_BASE + DMADA0, mspm0::SRAM_BASE);
        set_bits(mspm0::DMA_BASE + DMACTL0, DMACTL_DMAEN);
        write(mspm0::ADC0_BASE + SCOMP0, 8);
        write(mspm0::ADC0_BASE + CTL2, CTL2_DMAEN | (1u << CTL2_SAMPCNT_SHIFT));
        write(mspm0::ADC0_BASE + DMA_TRIG_IMASK, INT_MEMRESIFG0);
        write(mspm0::ADC0_BASE + CTL0, CTL0_PWRDN | CTL0_ENC);
        write(mspm0::ADC0_BASE + CTL1, CTL1_CONSEQ_REPEATSINGLE | CTL1_SC);
    }
    void run_conversions(uint64_t n) { mcu.advance_to(mcu.now() + n * mcu.adc().conversion_period()); }
    bool dmaen() { return (read(mspm0::ADC0_BASE + mspm0::adc12::CTL2) & mspm0::adc12::CTL2_DMAEN) != 0; }
    bool dma_done() { return (read(mspm0::ADC0_BASE + mspm0::cpu_int::RIS) & mspm0::adc12::INT_DMADONE) != 0; }
};

TEST_F(AdcDma, TheEndOfABlockClearsDmaenAndRaisesDmaDoneWhileConversionsGoOn) {
    start();
    // One result short of the block: three of four entries are written, so the enable bit must
    // still be set.
    run_conversions(kBlock - 1);
    EXPECT_TRUE(dmaen());
    EXPECT_FALSE(dma_done());
    // 23 conversions have now run, but the write count must stop at 4.
    run_conversions(kBlock * 5);
    EXPECT_EQ(ram.writes, static_cast<int>(kBlock)) << "no DMA request once DMAEN is clear";
    EXPECT_FALSE(dmaen());
    EXPECT_TRUE(dma_done());
    EXPECT_TRUE(mcu.adc().converting());
    // A new value separates fresh results from stale ones: the result register must follow it
    // while the RAM keeps the 1000 of the finished block.
    input.code = 2222;
    run_conversions(2);
    EXPECT_EQ(read(mspm0::ADC0_BASE + mspm0::adc12::MEMRES0), 2222u) << "MEMRES0 keeps being loaded";
    EXPECT_EQ(read(mspm0::ADC0_SVT_BASE + mspm0::adc12::SVT_MEMRES0), 2222u) << "and its SVT view with it";
    EXPECT_EQ(ram.words[0], 1000u);
}

// The results converted while DMAEN was clear leave MEMRESIFG0 up in the DMA
// trigger block: set again, DMAEN lets that held flag move the result it
// names at once, ahead of the block's fresh ones, unless software took it off.
struct ReArmCase {
    const char *name;
    bool clear_trigger_first;
    uint16_t first_entry;
};

class AdcReArm : public AdcDma, public ::testing::WithParamInterface<ReArmCase> {};

TEST_P(AdcReArm, SettingDmaenAgainWritesTheNextBlockFromTheRingsStart) {
    using namespace mspm0::adc12;
    start();
    run_conversions(kBlock * 3);
    EXPECT_EQ(read(mspm0::ADC0_BASE + DMA_TRIG_RIS), INT_MEMRESIFG0) << "held since the block ended";
    write(mspm0::ADC0_BASE + mspm0::cpu_int::ICLR, INT_DMADONE);
    EXPECT_FALSE(dma_done());
    if (GetParam().clear_trigger_first) {
        write(mspm0::ADC0_BASE + DMA_TRIG_ICLR, INT_MEMRESIFG0);
        EXPECT_EQ(read(mspm0::ADC0_BASE + DMA_TRIG_RIS), 0u);
    }
    input.code = 3333;
    set_bits(mspm0::ADC0_BASE + CTL2, CTL2_DMAEN);
    EXPECT_EQ(ram.writes, static_cast<int>(kBlock) + (GetParam().clear_trigger_first ? 0 : 1))
        << "before any new conversion";
    run_conversions(kBlock * 3);
    EXPECT_EQ(ram.writes, static_cast<int>(2 * kBlock));
    EXPECT_EQ(ram.words[0], GetParam().first_entry);
    for (uint32_t i = 1; i < kBlock; ++i) {
        EXPECT_EQ(ram.words[i], 3333u) << "entry " << i;
    }
    EXPECT_EQ(ram.words[kBlock], 0u) << "nothing past the block";
    EXPECT_FALSE(dmaen());
    EXPECT_TRUE(dma_done());
}

INSTANTIATE_TEST_SUITE_P(HeldFlag, AdcReArm,
                         ::testing::Values(ReArmCase{"held", false, 1000}, ReArmCase{"cleared", true, 3333}),
                         [](const auto &info) { return std::string(info.param.name); });

// A held flag the DMA could not take (its channel off) is taken the moment
// the channel is enabled, before any new conversion.
TEST_F(AdcDma, AHeldTriggerFlagMovesItsResultWhenTheDmaChannelIsEnabled) {
    using namespace mspm0::adc12;
    const uint32_t dmactl = mspm0::DMA_BASE + mspm0::dma::DMACTL0;
    start();
    run_conversions(kBlock * 2);
    write(dmactl, read(dmactl) & ~mspm0::dma::DMACTL_DMAEN);
    set_bits(mspm0::ADC0_BASE + CTL2, CTL2_DMAEN);
    EXPECT_EQ(ram.writes, static_cast<int>(kBlock)) << "no channel to take it";
    EXPECT_EQ(read(mspm0::ADC0_BASE + DMA_TRIG_RIS), INT_MEMRESIFG0);
    set_bits(dmactl, mspm0::dma::DMACTL_DMAEN);
    EXPECT_EQ(ram.writes, static_cast<int>(kBlock) + 1);
    EXPECT_EQ(read(mspm0::ADC0_BASE + DMA_TRIG_RIS), 0u) << "the transfer acknowledged it";
}

// A read of the result takes the DMA trigger flag off as ICLR does; IIDX
// names the lowest pending masked one and takes it off too.
TEST_F(AdcDma, TheDmaTriggerFlagFallsWhenItsResultIsReadOrIidxNamesIt) {
    using namespace mspm0::adc12;
    const uint32_t base = mspm0::ADC0_BASE;
    start();
    run_conversions(kBlock * 2);
    EXPECT_EQ(read(base + DMA_TRIG_MIS), INT_MEMRESIFG0);
    EXPECT_EQ(read(base + DMA_TRIG_ICLR), 0u) << "write-only: DriverLib's |= writes the mask alone";
    read(mspm0::ADC0_SVT_BASE + SVT_MEMRES0);
    EXPECT_EQ(read(base + DMA_TRIG_RIS), 0u);
    run_conversions(1);
    EXPECT_EQ(read(base + DMA_TRIG_IIDX), IIDX_MEMRESIFG0);
    EXPECT_EQ(read(base + DMA_TRIG_RIS), 0u);
    EXPECT_EQ(read(base + DMA_TRIG_IIDX), 0u);
    write(base + DMA_TRIG_ISET, INT_MEMRESIFG0);
    EXPECT_EQ(read(base + DMA_TRIG_RIS), INT_MEMRESIFG0);
    EXPECT_EQ(ram.writes, static_cast<int>(kBlock)) << "DMAEN clear: a flag set by software moves nothing";
}

// DMADONE as a CPU interrupt: level-sensitive ADC0 line (IRQ 4) while MIS is
// non-zero, raised at the conversion that ends the block, taken by IIDX.
TEST_F(AdcDma, AnUnmaskedDmaDoneRaisesTheAdcLineWhenTheBlockEndsUntilIidxTakesIt) {
    using namespace mspm0::cpu_int;
    constexpr int kAdcPending = Nvic::kFirstIrq + 4;
    // Unmasked before the start, so that the end of the block is already an event the MCU has to
    // announce.
    write(mspm0::ADC0_BASE + IMASK, mspm0::adc12::INT_DMADONE);
    start();
    const Cycles block_end = mcu.now() + kBlock * mcu.adc().conversion_period();
    EXPECT_EQ(mcu.next_event(), block_end) << "the line must rise on time, not at the next register access";
    // One cycle before the end the line must still be low, which pins the interrupt to the exact
    // cycle.
    mcu.advance_to(block_end - 1);
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));
    mcu.advance_to(block_end);
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending));
    EXPECT_EQ(read(mspm0::ADC0_BASE + MIS), mspm0::adc12::INT_DMADONE);

    // Clearing the pending bit in the NVIC does not help while the peripheral still asserts its
    // line.
    write(mspm0::scs::NVIC_ICPR, 1u << 4);
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending)) << "a level line pends again while MIS holds";
    // Reading IIDX returns the index and clears the flag behind it, so the second read finds
    // nothing.
    EXPECT_EQ(read(mspm0::ADC0_BASE + IIDX), mspm0::adc12::IIDX_DMADONE);
    EXPECT_EQ(read(mspm0::ADC0_BASE + IIDX), 0u);
    EXPECT_EQ(read(mspm0::ADC0_BASE + MIS), 0u);
    // The NVIC keeps its own pending bit after the line has dropped. It has to be cleared
    // separately, and this time it stays clear.
    write(mspm0::scs::NVIC_ICPR, 1u << 4);
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));

    write(mspm0::ADC0_BASE + ISET, mspm0::adc12::INT_DMADONE);
    EXPECT_TRUE(mcu.nvic().is_pending(kAdcPending)) << "ISET raises it as the event would";
    write(mspm0::ADC0_BASE + ICLR, mspm0::adc12::INT_DMADONE);
    write(mspm0::scs::NVIC_ICPR, 1u << 4);
    EXPECT_FALSE(mcu.nvic().is_pending(kAdcPending));
}

TEST_F(AdcDma, AMaskedDmaDoneLeavesTheLineLow) {
    start();
    // Conversions are running, yet no event is announced, because with the interrupt masked none
    // of them can reach the CPU.
    EXPECT_EQ(mcu.next_event(), kNever);
    run_conversions(kBlock * 2);
    // The raw status records the end of the block regardless of the mask; MIS and IIDX show only
    // what is unmasked.
    EXPECT_TRUE(dma_done());
    EXPECT_EQ(read(mspm0::ADC0_BASE + mspm0::cpu_int::MIS), 0u);
    EXPECT_EQ(read(mspm0::ADC0_BASE + mspm0::cpu_int::IIDX), 0u);
    EXPECT_FALSE(mcu.nvic().is_pending(Nvic::kFirstIrq + 4));
}

// --- Flash controller.

class FlashController : public VendorBehaviour {
protected:
    static constexpr uint32_t kBase = mspm0::FLASHCTL_BASE;
    // Issues clear-status and waits as DriverLib does, until INPROGRESS clears.
    void clear_status() {
        start_clear_status();
        while ((statcmd() & mspm0::flashctl::STATCMD_CMDINPROGRESS) != 0) {
            mcu.advance_to(mcu.now() + 8);
        }
    }
    void start_clear_status() { command(mspm0::flashctl::COMMAND_CLEARSTATUS, 0); }
    void unprotect_record() {
        write(kBase + mspm0::flashctl::CMDWEPROTB, read(kBase + mspm0::flashctl::CMDWEPROTB) & ~(1u << 3));
    }
    void command(uint32_t type, uint32_t address) {
        write(kBase + mspm0::flashctl::CMDTYPE, type);
        write(kBase + mspm0::flashctl::CMDADDR, address);
        write(kBase + mspm0::flashctl::CMDEXEC, 1);
    }
    void program(uint32_t address, uint32_t low, uint32_t high) {
        using namespace mspm0::flashctl;
        write(kBase + CMDBYTEN, 0xFF);
        write(kBase + CMDDATA0, low);
        write(kBase + CMDDATA1, high);
        command(COMMAND_PROGRAM | SIZE_ONEWORD, address);
    }
    uint32_t statcmd() { return read(kBase + mspm0::flashctl::STATCMD); }
    void finish() { mcu.advance_to(mcu.now() + FlashCtl::kEraseCycles + 1); }
};

TEST_F(FlashController, ACommandEndsWithDoneAndPassAndProtectionReturnsOnlyAtItsEnd) {
    using namespace mspm0::flashctl;
    unprotect_record();
    command(COMMAND_ERASE | SIZE_SECTOR, 0xF000);
    // Code that polls straight after the start would see the status from before the command, not
    // the progress bit.
    EXPECT_EQ(statcmd(), 0u) << "right after the start STATCMD still shows the old value";
    mcu.advance_to(mcu.now() + FlashCtl::kStatusLatency);
    EXPECT_EQ(statcmd(), STATCMD_CMDINPROGRESS);
    EXPECT_EQ(read(kBase + CMDWEPROTB), CMDWEPROTB_ALL & ~(1u << 3)) << "still open while the erase runs";
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
    EXPECT_EQ(read(kBase + CMDWEPROTB), CMDWEPROTB_ALL);
    EXPECT_EQ(read(kBase + CMDWEPROTA), CMDWEPROTA_ALL);
}

// Clear-status is in progress from its store on, ignores an unprotect made
// while it runs, and clears STATCMD and protects every sector at its end.
TEST_F(FlashController, ClearStatusRunsInProgressThenClearsStatcmdAndProtectsEverySectorAgain) {
    using namespace mspm0::flashctl;
    unprotect_record();
    command(COMMAND_ERASE | SIZE_SECTOR, 0xF000);
    finish();
    unprotect_record();
    start_clear_status();
    EXPECT_EQ(statcmd(), STATCMD_CMDINPROGRESS) << "at once: DriverLib's poll of INPROGRESS must wait";
    write(kBase + CMDWEPROTA, 0u);
    mcu.advance_to(mcu.now() + FlashCtl::kClearStatusCycles - 1);
    EXPECT_EQ(statcmd(), STATCMD_CMDINPROGRESS);
    mcu.advance_to(mcu.now() + 1);
    EXPECT_EQ(statcmd(), 0u);
    EXPECT_EQ(read(kBase + CMDWEPROTB), CMDWEPROTB_ALL);
    EXPECT_EQ(read(kBase + CMDWEPROTA), CMDWEPROTA_ALL) << "the store made while it ran was ignored";
}

// Each timing's erase and program take the data sheet's time: in progress
// until then, done and passed from then on.
struct TimingCase {
    const char *name;
    FlashTiming timing;
    Cycles erase;
    Cycles program;
};

void PrintTo(const TimingCase &c, std::ostream *out) { *out << c.name; }

class FlashTimingCommands : public FlashController, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(FlashTimingCommands, EraseAndProgramStayInProgressForTheirDataSheetTime) {
    using namespace mspm0::flashctl;
    mcu.flash().set_timing(GetParam().timing);
    const auto takes = [&](auto issue) {
        const Cycles start = mcu.now();
        issue();
        Cycles t = start;
        while ((statcmd() & STATCMD_CMDDONE) == 0) {
            t += us(1);
            mcu.advance_to(t);
        }
        EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
        return t - start;
    };
    unprotect_record();
    const Cycles erase = takes([&] { command(COMMAND_ERASE | SIZE_SECTOR, 0xF000); });
    clear_status();
    unprotect_record();
    const Cycles program = takes([&] { this->program(0xF000, 0x12345678, 0x9ABCDEF0); });
    EXPECT_GE(erase, GetParam().erase);
    EXPECT_LT(erase, GetParam().erase + us(1));
    EXPECT_GE(program, GetParam().program);
    EXPECT_LT(program, GetParam().program + us(1));
    EXPECT_EQ(flash.bytes[0xF000], 0x78);
}

INSTANTIATE_TEST_SUITE_P(DataSheet, FlashTimingCommands,
                         ::testing::Values(TimingCase{"typical", FlashTiming::kTypical, ms(4), us(50)},
                                           TimingCase{"maximum", FlashTiming::kMaximum, ms(20), us(275)},
                                           TimingCase{"aged", FlashTiming::kAged, ms(200), us(275)}),
                         [](const auto &info) { return std::string(info.param.name); });

// The stricter reading: an erase or program is refused unless a clear-status
// came between it and the command before.
TEST_F(FlashController, ACommandWithoutClearStatusSinceTheLastIsRefusedAndLeavesTheArray) {
    using namespace mspm0::flashctl;
    unprotect_record();
    program(0xF000, 0x11111111, 0x22222222);  // the first since reset is taken
    finish();
    ASSERT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
    ASSERT_EQ(flash.bytes[0xF000], 0x11);

    // Opened first, so that the refusal below can come only from the missing clear-status.
    unprotect_record();
    program(0xF008, 0x33333333, 0x44444444);
    // Time has not moved since the start, so done without pass or progress means that the command
    // never ran.
    EXPECT_EQ(statcmd() & (STATCMD_CMDDONE | STATCMD_CMDPASS | STATCMD_CMDINPROGRESS), STATCMD_CMDDONE)
        << "reported failed at once";
    finish();
    EXPECT_EQ(flash.bytes[0xF008], 0xFF) << "the array is untouched";
    EXPECT_EQ(read(kBase + CMDWEPROTB), CMDWEPROTB_ALL);
    EXPECT_EQ(mcu.flash().commands_refused(), 1u);

    // Clear-status has to come before the unprotect, because it closes every sector again.
    clear_status();
    unprotect_record();
    program(0xF008, 0x33333333, 0x44444444);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
    EXPECT_EQ(flash.bytes[0xF008], 0x33);
}

// Every sector of main flash behaves alike; what differs is where its
// protection bit lies (CMDWEPROTA: one per sector of the first 32, CMDWEPROTB:
// one per eight sectors after them) and the last sector's 8 missing bytes.
struct SectorCase {
    const char *name;
    uint32_t start;
    // 0x400, or 0x3F8 for the last sector.
    uint32_t length;
    uint32_t weprot;  // the register that protects it
    uint32_t bit;
};

// GoogleTest finds this function by its name and prints the case by its label instead of as raw
// bytes.
void PrintTo(const SectorCase &c, std::ostream *out) { *out << c.name; }

class FlashSectors : public FlashController, public ::testing::WithParamInterface<SectorCase> {
protected:
    // Opens every sector but this one, or only this one.
    void protect_only_this(bool only) {
        // With `only` true, this sector's bit is the one bit set across both registers; with
        // false, both are written 0 and every sector is open. For sector 17 that is 1 << 17 in
        // CMDWEPROTA and 0 in CMDWEPROTB. From sector 32 on the bit also covers the neighbours
        // that share it.
        const SectorCase &c = GetParam();
        write(kBase + mspm0::flashctl::CMDWEPROTA, only && c.weprot == mspm0::flashctl::CMDWEPROTA ? 1u << c.bit : 0u);
        write(kBase + mspm0::flashctl::CMDWEPROTB, only && c.weprot == mspm0::flashctl::CMDWEPROTB ? 1u << c.bit : 0u);
    }
    void unprotect_this() {
        // Clears one bit and keeps the others, so the rest of flash stays as protected as it was.
        write(kBase + GetParam().weprot, read(kBase + GetParam().weprot) & ~(1u << GetParam().bit));
    }
    // Bytes of the array that differ from `before`, outside the sector and in it.
    std::pair<size_t, size_t> changed_since(const MainFlash &before) const {
        std::pair<size_t, size_t> changed{0, 0};
        for (uint32_t i = 0; i < MainFlash::kMapped; ++i) {
            if (flash.bytes[i] != before.bytes[i]) {
                // One unsigned comparison tests both ends: for a start of 0x4400, index 0x43FF
                // wraps to 0xFFFFFFFF and is not below the length.
                const bool inside = i - GetParam().start < GetParam().length;
                ++(inside ? changed.second : changed.first);
            }
        }
        return changed;
    }
};

TEST_P(FlashSectors, AnEraseClearsTheWholeSectorAloneAndAProgramReadsBackThroughBothViews) {
    using namespace mspm0::flashctl;
    const SectorCase &c = GetParam();
    // Starts from zeros, so that an erased byte, 0xFF, can be told from one the erase did not
    // touch.
    flash.bytes.fill(0x00);
    unprotect_this();
    command(COMMAND_ERASE | SIZE_SECTOR, c.start + 0x1C);  // any address in the sector names it
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
    for (uint32_t i = 0; i < MainFlash::kMapped; ++i) {
        ASSERT_EQ(flash.bytes[i], i - c.start < c.length ? 0xFF : 0x00) << std::hex << "byte 0x" << i;
    }

    // The last eight bytes show that the sector reaches its full length: 0x3F8 for sector 0, and
    // 0xFC00 + 0x3F8 - 8 = 0xFFF0 for sector 63.
    const uint32_t last_word = c.start + c.length - 8u;
    clear_status();
    unprotect_this();
    program(last_word, 0x11223344, 0x55667788);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS);
    // The low word is read through the main view and the high word through the alias, so both must
    // show the same array. The word just before them must still be erased.
    EXPECT_EQ(read(mspm0::FLASH_BASE + last_word), 0x11223344u);
    EXPECT_EQ(read(mspm0::FLASH_ALIAS_BASE + last_word + 4u), 0x55667788u);
    EXPECT_EQ(read(mspm0::FLASH_ALIAS_BASE + last_word - 4u), 0xFFFFFFFFu);
}

TEST_P(FlashSectors, ItsOwnProtectionBitRefusesEraseAndProgramWhateverTheOthersSay) {
    using namespace mspm0::flashctl;
    const SectorCase &c = GetParam();
    // A full copy of the array, so that a change outside the sector is noticed as well.
    const MainFlash before = flash;
    protect_only_this(true);
    command(COMMAND_ERASE | SIZE_SECTOR, c.start);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_FAILWEPROT);
    clear_status();
    // Set again because clear-status has just protected everything, while this case needs the
    // other sectors open.
    protect_only_this(true);
    program(c.start, 0, 0);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_FAILWEPROT);
    EXPECT_EQ(changed_since(before), std::make_pair(size_t{0}, size_t{0}));

    clear_status();
    protect_only_this(false);
    program(c.start, 0, 0);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_CMDPASS) << "open, the same command passes";
    // Zeros written over erased flash change exactly the eight bytes of one flash word, with
    // nothing altered outside the sector.
    EXPECT_EQ(changed_since(before), std::make_pair(size_t{0}, size_t{8}));
}

TEST_P(FlashSectors, ACommandWithoutClearStatusIsRefusedHereToo) {
    using namespace mspm0::flashctl;
    const SectorCase &c = GetParam();
    unprotect_this();
    command(COMMAND_ERASE | SIZE_SECTOR, c.start);
    finish();
    // Taken after the erase, so the comparison covers the refused program alone.
    const MainFlash before = flash;
    unprotect_this();
    program(c.start + 8u, 0, 0);
    finish();
    EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_FAILMISC);
    EXPECT_EQ(changed_since(before), std::make_pair(size_t{0}, size_t{0}));
}

// Sectors 31 and 32 sit on either side of the change from one register to the other. For the later
// sectors the bit is (sector - 32) / 8: 47 gives 1, while 60 and 63 both give 3.
INSTANTIATE_TEST_SUITE_P(EverySector, FlashSectors,
                         ::testing::Values(SectorCase{"sector_0", 0x0000, 0x400, mspm0::flashctl::CMDWEPROTA, 0},
                                           SectorCase{"sector_17", 0x4400, 0x400, mspm0::flashctl::CMDWEPROTA, 17},
                                           SectorCase{"sector_31", 0x7C00, 0x400, mspm0::flashctl::CMDWEPROTA, 31},
                                           SectorCase{"sector_32", 0x8000, 0x400, mspm0::flashctl::CMDWEPROTB, 0},
                                           SectorCase{"sector_47", 0xBC00, 0x400, mspm0::flashctl::CMDWEPROTB, 1},
                                           SectorCase{"sector_60", 0xF000, 0x400, mspm0::flashctl::CMDWEPROTB, 3},
                                           SectorCase{"sector_63", 0xFC00, 0x3F8, mspm0::flashctl::CMDWEPROTB, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// Past the 0xFFF8 bytes of main flash (its alias included) a command finds no
// sector, however open the protection.
TEST_F(FlashController, ACommandOutsideMainFlashFailsWithAnIllegalAddressAndChangesNothing) {
    using namespace mspm0::flashctl;
    const MainFlash before = flash;
    // 0xFFF8 is the first address past the array. The alias address would name sector 60 in a
    // read, but a command does not accept it.
    for (const uint32_t address : {0xFFF8u, 0xFFFCu, 0x10000u, mspm0::FLASH_ALIAS_BASE + 0xF000u}) {
        for (const uint32_t type : {COMMAND_ERASE | SIZE_SECTOR, COMMAND_PROGRAM | SIZE_ONEWORD}) {
            // Status cleared and both registers opened, so that neither of the other two refusals
            // can hide the address error.
            clear_status();
            write(kBase + CMDWEPROTA, 0);
            write(kBase + CMDWEPROTB, 0);
            write(kBase + CMDBYTEN, 0xFF);
            command(type, address);
            finish();
            EXPECT_EQ(statcmd(), STATCMD_CMDDONE | STATCMD_FAILILLADDR) << std::hex << address << " type " << type;
        }
    }
    EXPECT_TRUE(flash.bytes == before.bytes);
}

// --- CPUSS interrupt group 1.

struct GroupCase {
    const char *name;
    GroupLine reading;
    std::vector<int> edges;        // pins that rise before the handler runs
    std::vector<bool> port_reads;  // the handler's reads in order: true = port IIDX, false = group IIDX
    bool entered_again;            // the interrupt is pending again when the handler returns
};

std::ostream &operator<<(std::ostream &out, const GroupCase &c) { return out << c.name; }

class Group1Port : public VendorBehaviour {
protected:
    static constexpr uint32_t kGroupIidx = mspm0::CPUSS_BASE + mspm0::cpuss::INT_GROUP1_IIDX;
    static constexpr uint32_t kPortIidx = mspm0::GPIOA_BASE + mspm0::gpio::IIDX;
    void set_up(GroupLine reading) {
        using namespace mspm0::iomux;
        mcu.cpuss().set_group_line(reading);
        for (uint32_t pin : {3u, 22u}) {
            write(mspm0::IOMUX_BASE + pincm_offset(pin), PINCM_PC | PINCM_INENA | PINCM_PF_GPIO);
        }
        write(mspm0::GPIOA_BASE + mspm0::gpio::POLARITY15_0, 0x40);     // PA3 rising
        write(mspm0::GPIOA_BASE + mspm0::gpio::POLARITY31_16, 0x1000);  // PA22 rising
        write(mspm0::GPIOA_BASE + mspm0::gpio::IMASK, (1u << 3) | (1u << 22));
        write(mspm0::scs::NVIC_ISER, 1u << 1);
    }
    // A rising edge (a falling one with `level` low), and the time for it to
    // pass the port's input synchroniser.
    void edge(int pin, Drive level = Drive::kHigh) {
        mcu.gpio().set_external(pin, level, mcu.now());
        mcu.advance_to(mcu.now() + GpioPort::kSyncCycles);
    }
    // The NVIC takes interrupt 1 and the handler makes `port_reads`; true
    // when the interrupt is pending again on return.
    bool handler_leaves_pending(const std::vector<bool> &port_reads) {
        Nvic &nvic = mcu.nvic();
        EXPECT_EQ(nvic.next_to_take(false), Nvic::kFirstIrq + 1);
        nvic.activate(Nvic::kFirstIrq + 1);
        for (bool port : port_reads) {
            read(port ? kPortIidx : kGroupIidx);
        }
        nvic.deactivate(Nvic::kFirstIrq + 1);
        return nvic.is_pending(Nvic::kFirstIrq + 1);
    }
};

class Group1 : public Group1Port, public ::testing::WithParamInterface<GroupCase> {
protected:
    void SetUp() override { set_up(GetParam().reading); }
};

class Group1Reading : public Group1Port, public ::testing::WithParamInterface<GroupLine> {
protected:
    void SetUp() override { set_up(GetParam()); }
};

TEST_P(Group1, TheLineAfterAHandlerFollowsTheChipsReadingOfThePortsFlag) {
    for (int pin : GetParam().edges) {
        edge(pin);
    }
    EXPECT_EQ(handler_leaves_pending(GetParam().port_reads), GetParam().entered_again);
}

// One handler and its edges on both readings: where they part is what a
// handler has to be right on.
const GroupCase kGroupCases[] = {
    {"latch_port_only", GroupLine::kEventLatch, {3}, {true}, true},
    {"level_port_only", GroupLine::kPortLevel, {3}, {true}, false},
    {"latch_group_only", GroupLine::kEventLatch, {3}, {false}, false},
    {"level_group_only", GroupLine::kPortLevel, {3}, {false}, true},
    {"latch_group_then_port", GroupLine::kEventLatch, {3}, {false, true}, false},
    {"level_group_then_port", GroupLine::kPortLevel, {3}, {false, true}, false},
    {"latch_second_pin_left", GroupLine::kEventLatch, {3, 22}, {false, true}, false},
    {"level_second_pin_left", GroupLine::kPortLevel, {3, 22}, {false, true}, true},
    {"latch_both_pins_served", GroupLine::kEventLatch, {3, 22}, {false, true, true}, false},
    {"level_both_pins_served", GroupLine::kPortLevel, {3, 22}, {false, true, true}, false},
};
INSTANTIATE_TEST_SUITE_P(BothReadings, Group1, ::testing::ValuesIn(kGroupCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The group's IIDX names port A while its flag is up; on the latch reading
// the read takes the flag down although the pin is still pending in the port.
TEST_P(Group1Reading, TheGroupIidxNamesPortAAndOnTheLatchReadingClearsItsFlag) {
    edge(3);
    EXPECT_TRUE(mcu.cpuss().group1_flag());
    EXPECT_EQ(read(kGroupIidx), mspm0::cpuss::GROUP1_IIDX_GPIOA);
    EXPECT_EQ(mcu.cpuss().group1_flag(), GetParam() == GroupLine::kPortLevel);
    EXPECT_EQ(mcu.gpio().interrupt_status(), 1u << 3);
    EXPECT_EQ(read(kPortIidx), 4u);
    EXPECT_EQ(read(kGroupIidx), 0u) << "nothing left pending";
}

// A pin that becomes pending after the group's IIDX was read sets the latch
// again: the handler is entered once more to serve it.
TEST_P(Group1Reading, AnEdgeAfterTheGroupReadBringsTheHandlerBack) {
    edge(3);
    Nvic &nvic = mcu.nvic();
    nvic.activate(Nvic::kFirstIrq + 1);
    read(kGroupIidx);
    edge(22);
    read(kPortIidx);
    nvic.deactivate(Nvic::kFirstIrq + 1);
    EXPECT_TRUE(nvic.is_pending(Nvic::kFirstIrq + 1));
}

// Every edge detected on an unmasked pin is an interrupt event, also when
// the pin's RIS bit is still set from the one before (a handler that never
// clears the port, as TI's gpio_input_capture example): the group's flag
// comes up again. An edge on a pin whose IMASK bit is clear raises nothing.
TEST_P(Group1Reading, EachEdgeOnAnUnmaskedPinRaisesTheGroupFlagWithItsRisStillSet) {
    write(mspm0::GPIOA_BASE + mspm0::gpio::IMASK, 1u << 3);  // PA22 detects, but is masked
    edge(3);
    read(kGroupIidx);
    edge(3, Drive::kLow);  // PA3 detects rising edges only
    edge(22);
    ASSERT_EQ(mcu.gpio().interrupt_status(), (1u << 3) | (1u << 22));
    EXPECT_EQ(mcu.cpuss().group1_flag(), GetParam() == GroupLine::kPortLevel) << "no edge on an unmasked pin";
    edge(3);
    EXPECT_TRUE(mcu.cpuss().group1_flag()) << "PA3 rose again with its RIS bit set";
    EXPECT_EQ(read(kGroupIidx), mspm0::cpuss::GROUP1_IIDX_GPIOA);
}

INSTANTIATE_TEST_SUITE_P(BothReadings, Group1Reading, ::testing::Values(GroupLine::kEventLatch, GroupLine::kPortLevel),
                         [](const auto &info) {
                             return std::string(info.param == GroupLine::kEventLatch ? "latch" : "level");
                         });

// --- The models' own interrupt numbers against the device's.

TEST(DeviceNumbers, TheModelsRaiseTheDevicesInterruptLinesAndTheNvicHasItsVectorCount) {
    EXPECT_EQ(Adc12::kIrq, ADC0_INT_IRQn);
    EXPECT_EQ(Cpuss::kGroup1Irq, GPIOA_INT_IRQn);
    EXPECT_EQ(Nvic::kExceptionCount, 16 + DMA_INT_IRQn + 1) << "16 system exceptions and IRQs 0..31";
}

// --- Registers no model implements.

struct Probe {
    const char *what;
    uint32_t address;
};

class Unimplemented : public VendorBehaviour {
protected:
    void SetUp() override {
        // Replaces the handler that would fail the test, so that reports can be collected and
        // compared. The lambda captures `this`, which is why TearDown must put the old handler
        // back before the fixture goes away.
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { seen_.push_back(a); });
    }
    void TearDown() override { set_unimplemented_handler(previous_); }
    std::vector<UnimplementedAccess> seen_;

private:
    UnimplementedHandler previous_;
};

TEST_F(Unimplemented, EveryModelReportsReadsAndWritesWithTheAddress) {
    const Probe probes[] = {
        {"GPIO, no register there", mspm0::GPIOA_BASE + 0x1100},
        {"TIMG0 CC_2 (the part's timers have two units)", mspm0::TIMG0_BASE + mspm0::timer::CC_0 + 8},
        {"ADC generic event RIS", mspm0::ADC0_BASE + 0x1060},
        {"ADC MEMRES4 (the part has four)", mspm0::ADC0_BASE + mspm0::adc12::MEMRES0 + 16},
        {"ADC SVT, past the results", mspm0::ADC0_SVT_BASE + 0x290},
        {"DMA channel 3 DMACTL (the part has three)",
         mspm0::DMA_BASE + mspm0::dma::DMACTL0 + 3 * mspm0::dma::CHANNEL_STRIDE},
        {"FLASHCTL, no register there", mspm0::FLASHCTL_BASE + 0x1200},
        {"CPUSS group 0 IIDX", mspm0::CPUSS_BASE + mspm0::cpuss::INT_GROUP0_IIDX},
        {"SYSCTL, unused register", mspm0::SYSCTL_BASE + 0x1200},
        {"SCB VTOR", mspm0::scs::SCB_VTOR},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        seen_.clear();
        EXPECT_EQ(read(p.address), 0u);
        write(p.address, 0x5A5A5A5A);
        ASSERT_EQ(seen_.size(), 2u);
        EXPECT_EQ(seen_[0].address, p.address);
        EXPECT_FALSE(seen_[0].is_write);
        EXPECT_EQ(seen_[1].address, p.address);
        EXPECT_TRUE(seen_[1].is_write);
        EXPECT_EQ(seen_[1].value, 0x5A5A5A5Au);
        EXPECT_FALSE(mcu.take_bus_fault()) << "inside a modelled block: no bus error";
    }
}

// FIFODATA gives two results a word: a half-word DMA read of it is not modelled.
TEST_F(Unimplemented, AHalfWordDmaReadOfTheAdcFifoIsReported) {
    using namespace mspm0::adc12;
    using namespace mspm0::dma;
    const uint32_t fifo = mspm0::ADC0_SVT_BASE + SVT_FIFODATA;
    write(mspm0::DMA_BASE + DMACTL0, (WIDTH_HALF << DMACTL_DMASRCWDTH_SHIFT) | (WIDTH_HALF << DMACTL_DMADSTWDTH_SHIFT) |
                                         (INCR_INCREMENT << DMACTL_DMADSTINCR_SHIFT));
    write(mspm0::DMA_BASE + DMATCTL0, TRIGGER_ADC0);
    write(mspm0::DMA_BASE + DMASZ0, 4);
    write(mspm0::DMA_BASE + DMASA0, fifo);
    write(mspm0::DMA_BASE + DMADA0, mspm0::SRAM_BASE);
    set_bits(mspm0::DMA_BASE + DMACTL0, DMACTL_DMAEN);
    write(mspm0::ADC0_BASE + CTL2, CTL2_DMAEN | CTL2_FIFOEN | (1u << CTL2_SAMPCNT_SHIFT));
    write(mspm0::ADC0_BASE + DMA_TRIG_IMASK, INT_MEMRESIFG0 << 1);
    write(mspm0::ADC0_BASE + CTL0, CTL0_PWRDN | CTL0_ENC);
    write(mspm0::ADC0_BASE + CTL1, CTL1_CONSEQ_REPEATSINGLE | CTL1_SC);
    mcu.advance_to(mcu.now() + 2 * mcu.adc().conversion_period());
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].address, fifo);
    EXPECT_FALSE(seen_[0].is_write);
}

// Set-ups whose behaviour no model follows are reported where they are
// written, not run as something else.
TEST_F(Unimplemented, SetUpsNoModelFollowsAreReported) {
    using namespace mspm0::dma;
    const uint32_t dmactl = mspm0::DMA_BASE + DMACTL0;
    const uint32_t half_to_ring = (WIDTH_HALF << DMACTL_DMASRCWDTH_SHIFT) | (WIDTH_HALF << DMACTL_DMADSTWDTH_SHIFT) |
                                  (INCR_INCREMENT << DMACTL_DMADSTINCR_SHIFT);
    const struct {
        const char *what;
        uint32_t address;
        uint32_t value;
    } cases[] = {
        {"DMA source width 3", dmactl, half_to_ring | (3u << DMACTL_DMASRCWDTH_SHIFT)},
        {"DMA destination width 3", dmactl, half_to_ring | (3u << DMACTL_DMADSTWDTH_SHIFT)},
        {"DMA source step 4 (reserved)", dmactl, half_to_ring | (4u << DMACTL_DMASRCINCR_SHIFT)},
        {"DMA destination step 1", dmactl, (half_to_ring & ~(0xFu << DMACTL_DMADSTINCR_SHIFT)) | (1u << 20)},
        {"DMA extended mode", dmactl, half_to_ring | (1u << DMACTL_DMAEM_SHIFT)},
        {"ADC sequence time overflow as a CPU interrupt", mspm0::ADC0_BASE + mspm0::cpu_int::IMASK, 1u << 1},
        {"ADC sequence time overflow set by software", mspm0::ADC0_BASE + mspm0::cpu_int::ISET, 1u << 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen_.clear();
        write(c.address, c.value);
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].address, c.address);
        EXPECT_EQ(seen_[0].value, c.value);
    }
    seen_.clear();
    write(dmactl, half_to_ring | (TM_RPTSNGL << DMACTL_DMATM_SHIFT));
    write(mspm0::ADC0_BASE + mspm0::cpu_int::IMASK, mspm0::adc12::INT_DMADONE);
    EXPECT_TRUE(seen_.empty()) << "the firmware's set-up and DMADONE are modelled";
}

TEST_F(Unimplemented, RegistersTheFirmwareUsesAreNotReported) {
    const uint32_t implemented[] = {
        mspm0::GPIOA_BASE + mspm0::gpio::DOUT31_0,
        mspm0::TIMG0_BASE + mspm0::timer::CCCTL_0,
        mspm0::ADC0_BASE + mspm0::adc12::CTL2,
        mspm0::FLASHCTL_BASE + mspm0::flashctl::CMDCTL,
        mspm0::SYSCTL_BASE + mspm0::sysctl::BORTHRESHOLD,
        mspm0::CPUSS_BASE + mspm0::cpuss::INT_GROUP1_IIDX,
    };
    for (uint32_t address : implemented) {
        // The value is of no interest; the read alone would trigger a report.
        read(address);
    }
    EXPECT_TRUE(seen_.empty());
}

}  // namespace
