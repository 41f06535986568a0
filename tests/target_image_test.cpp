// Checks of the Cortex-M0+ image that need no chip: the vector table, the free
// calibration sector, the initial value of `index` and the RAM layout, read
// straight from build/target/firmware.elf (built by the `target` preset).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cpu/emulated_cpu.h"

namespace {

// Asked of EmulatedCpu rather than spelled out again, so the checks and the emulator agree on
// which file is the image.
const std::filesystem::path kElfPath = vboard::EmulatedCpu::default_image_path();

// One 1 KiB sector as a half-open range: 0xF000 belongs to it, 0xF400 is the first byte after it.
constexpr uint32_t kRecordSector = 0xF000u;
constexpr uint32_t kRecordSectorEnd = 0xF400u;
constexpr uint32_t kSramBase = 0x20000000u;
// Must match the stack the linked image reserves. With the 4 KiB of RAM checked at the end, 3328
// bytes of stack leave 4096 - 3328 = 768 bytes for the RAM routine and all variables.
constexpr uint32_t kStackBytes = 3328u;
// 16 system slots, then 32 interrupt slots: IRQ n sits in slot 16 + n.
constexpr unsigned kVectorCount = 48u;
constexpr uint32_t kShfAlloc = 0x2u;
constexpr uint32_t kPtLoad = 1u;

// A section header. `name` stays empty until the constructor's second pass, because the names lie
// in a section of their own.
struct Section {
    uint32_t name_offset;
    std::string name;
    uint32_t address;
    uint32_t offset;
    uint32_t size;
    uint32_t flags;
    uint32_t type;
};

// `value` is an address, with bit 0 set for a Thumb function; `section` indexes the section header
// table, in the order of `sections()`.
struct Symbol {
    uint32_t value;
    uint32_t size;
    uint16_t section;
};

// A program header. `physical` is where the bytes are loaded, which for initialised variables
// differs from where they run; `file_size` leaves out zero-filled memory, which takes no room in
// flash.
struct Segment {
    uint32_t type;
    uint32_t physical;
    uint32_t file_size;
};

// The few parts of a 32-bit little-endian ELF file these checks read.
class Elf {
public:
    // Reads the whole file into `bytes_` first, since every later step addresses it by file
    // offset. The order matters: headers, then section names, and only then the lookups by name
    // that find the symbol table.
    explicit Elf(const std::filesystem::path &path) {
        std::ifstream file(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        const uint32_t shoff = u32(0x20);
        const uint16_t shentsize = u16(0x2E);
        const uint16_t shnum = u16(0x30);
        const uint16_t shstrndx = u16(0x32);
        for (uint16_t i = 0; i < shnum; ++i) {
            const uint32_t h = shoff + i * shentsize;
            sections_.push_back(
                {u32(h), "", u32(h + 0x0C), u32(h + 0x10), u32(h + 0x14), u32(h + 0x08), u32(h + 0x04)});
        }
        const Section names = sections_.at(shstrndx);
        for (Section &section : sections_) {
            section.name = text(names.offset + section.name_offset);
        }
        const uint32_t phoff = u32(0x1C);
        for (uint16_t i = 0; i < u16(0x2C); ++i) {
            const uint32_t h = phoff + i * u16(0x2A);
            segments_.push_back({u32(h), u32(h + 0x0C), u32(h + 0x10)});
        }
        // Without both tables the symbol map stays empty and each later lookup reports its symbol
        // as missing.
        const Section *symtab = find(".symtab");
        const Section *strtab = find(".strtab");
        if (symtab != nullptr && strtab != nullptr) {
            // Symbol entries are 16 bytes; the bound drops an incomplete last one, so a 40-byte
            // table would give two. Where a name occurs twice the later entry wins, and ELF places
            // local symbols before global ones.
            for (uint32_t s = symtab->offset; s + 16u <= symtab->offset + symtab->size; s += 16u) {
                symbols_[text(strtab->offset + u32(s))] = {u32(s + 4), u32(s + 8), u16(s + 14)};
            }
        }
    }

    bool valid() const {
        // Wants more than the 0x34-byte header, the magic number, then class 1 (32-bit) and data
        // encoding 1 (little-endian). The literal is split because "\x7FE" would be read as one
        // longer hex escape.
        return bytes_.size() > 0x34 && std::memcmp(bytes_.data(),
                                                   "\x7F"
                                                   "ELF\x01\x01",
                                                   6) == 0;
    }
    // Returns the first match or null. The pointer refers into `sections_`, so it lasts only as
    // long as this object.
    const Section *find(const std::string &name) const {
        for (const Section &section : sections_) {
            if (section.name == name) {
                return &section;
            }
        }
        return nullptr;
    }
    std::optional<Symbol> symbol(const std::string &name) const {
        const auto it = symbols_.find(name);
        return it == symbols_.end() ? std::nullopt : std::optional<Symbol>(it->second);
    }
    const std::vector<Section> &sections() const { return sections_; }
    const std::vector<Segment> &segments() const { return segments_; }
    // Every read goes through `at()`, so an offset past the end of the file throws instead of
    // reading stray memory.
    uint8_t u8(uint32_t at) const { return bytes_.at(at); }
    uint16_t u16(uint32_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    // The upper half is widened before the shift: a uint16_t would promote to int, and 0xFFFF <<
    // 16 does not fit there.
    uint32_t u32(uint32_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }

private:
    std::string text(uint32_t at) const { return std::string(reinterpret_cast<const char *>(&bytes_.at(at))); }

    std::vector<uint8_t> bytes_;
    std::vector<Section> sections_;
    std::vector<Segment> segments_;
    std::map<std::string, Symbol> symbols_;
};

// Parses the image afresh for each test. A skip or a fatal failure in SetUp keeps the test body
// from running, so the bodies may use `elf_` without checking it.
class TargetImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kElfPath)) {
            GTEST_SKIP() << kElfPath << " not built (cmake --preset target && cmake --build --preset target)";
        }
        elf_.emplace(kElfPath);
        ASSERT_TRUE(elf_->valid());
    }

    // A missing symbol is recorded as a failure but does not stop the test; the all-ones result
    // just lets the comparison go on.
    uint32_t address(const std::string &name) const {
        const auto found = elf_->symbol(name);
        EXPECT_TRUE(found.has_value()) << name;
        return found ? found->value : 0xFFFFFFFFu;
    }

    // Reads the slot from the file, not from an address: slot 11 lies 44 bytes into the section.
    uint32_t vector(unsigned slot) const {
        const Section *table = elf_->find(".isr_vector");
        return elf_->u32(table->offset + 4u * slot);
    }

    std::optional<Elf> elf_;
};

TEST_F(TargetImage, VectorTableStartsTheFlashWithFortyEightWords) {
    const Section *table = elf_->find(".isr_vector");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->address, 0u);
    EXPECT_EQ(table->size, 4u * kVectorCount);
    EXPECT_EQ(address("__Vectors"), 0u);
    EXPECT_EQ(vector(0), address("__StackTop"));
}

// The table names 19 slots; with slot 0 that makes 20, and the other 28 must be zero. A newly
// served or newly defaulted interrupt therefore needs a row here.
TEST_F(TargetImage, VectorSlotsResolveToTheirHandlers) {
    struct Slot {
        unsigned index;
        const char *handler;
    };
    const Slot slots[] = {
        {1, "Reset_Handler"},          {2, "NMI_Handler"},
        {3, "HardFault_Handler"},      {11, "SVC_Handler"},
        {14, "PendSV_Handler"},        {15, "SysTick_Handler"},
        {16 + 1, "GROUP1_IRQHandler"}, {16 + 16, "TIMG0_IRQHandler"},
        {16 + 0, "Default_Handler"},   {16 + 2, "Default_Handler"},
        {16 + 4, "Default_Handler"},   {16 + 9, "Default_Handler"},
        {16 + 13, "Default_Handler"},  {16 + 15, "Default_Handler"},
        {16 + 18, "Default_Handler"},  {16 + 20, "Default_Handler"},
        {16 + 24, "Default_Handler"},  {16 + 25, "Default_Handler"},
        {16 + 31, "Default_Handler"},
    };
    // The initialiser sets element 0 alone; the remaining elements start false.
    bool used[kVectorCount] = {true};  // slot 0 is the stack pointer
    for (const Slot &slot : slots) {
        SCOPED_TRACE(slot.handler);
        EXPECT_EQ(vector(slot.index), address(slot.handler)) << "slot " << slot.index;
        // The Cortex-M0+ executes only Thumb code, so entering through a vector with bit 0 clear
        // ends in a HardFault.
        EXPECT_EQ(vector(slot.index) & 1u, 1u) << "slot " << slot.index << " must enter Thumb state";
        used[slot.index] = true;
    }
    for (unsigned index = 0; index < kVectorCount; ++index) {
        if (!used[index]) {
            EXPECT_EQ(vector(index), 0u) << "reserved slot " << index;
        }
    }
}

// The slot check above also passes when a handler's symbol is merely another name for
// Default_Handler, since slot and symbol still agree. This test catches that.
TEST_F(TargetImage, ServedInterruptsHaveTheirOwnHandlers) {
    for (const char *handler : {"SysTick_Handler", "GROUP1_IRQHandler", "TIMG0_IRQHandler", "Reset_Handler"}) {
        EXPECT_NE(address(handler), address("Default_Handler")) << handler << " fell back to Default_Handler";
    }
}

TEST_F(TargetImage, CalibrationSectorHoldsNothingOfTheImage) {
    // Touching is not overlapping: 0x10 bytes at 0xEFF0 end at 0xF000 and pass, 0x11 bytes do not.
    // The size test keeps an empty section inside the range from counting.
    auto overlaps = [](uint32_t start, uint32_t size) {
        return size != 0u && start < kRecordSectorEnd && start + size > kRecordSector;
    };
    for (const Section &section : elf_->sections()) {
        // Sections that take no memory, such as debug data, carry addresses that mean nothing on
        // the chip.
        if ((section.flags & kShfAlloc) != 0u) {
            EXPECT_FALSE(overlaps(section.address, section.size)) << section.name;
        }
    }
    // Sections show run addresses only. The initial values of RAM variables occupy flash too, and
    // that shows up in the segments' load addresses.
    for (const Segment &segment : elf_->segments()) {
        if (segment.type == kPtLoad) {
            EXPECT_FALSE(overlaps(segment.physical, segment.file_size)) << "load image at " << segment.physical;
        }
    }
}

TEST_F(TargetImage, IndexStartsAtMinusOneFromData) {
    const auto index = elf_->symbol("index");
    ASSERT_TRUE(index.has_value());
    // Also stops ELF's reserved section numbers, such as 0xFFF1 for absolute symbols, before they
    // are used as an index.
    ASSERT_LT(index->section, elf_->sections().size());
    const Section &section = elf_->sections()[index->section];
    EXPECT_EQ(section.name, ".data");
    EXPECT_EQ(index->size, 1u);
    // Turns the address into a file offset: a variable 4 bytes into the section is read 4 bytes
    // after the section's offset. The stored byte 0xFF is -1 as int8_t.
    EXPECT_EQ(static_cast<int8_t>(elf_->u8(section.offset + (index->value - section.address))), -1);
}

TEST_F(TargetImage, RamHoldsTheFlashRoutineFirstAndTheStackRightAboveTheVariables) {
    const Section *ramfunc = elf_->find(".ramfunc");
    ASSERT_NE(ramfunc, nullptr);
    EXPECT_EQ(ramfunc->address, kSramBase);
    // Thumb function symbols carry bit 0.
    EXPECT_EQ(address("_Z33DL_FlashCTL_executeCommandFromRAMPK13FLASHCTL_Regs"), kSramBase | 1u);
    const Section *bss = elf_->find(".bss");
    ASSERT_NE(bss, nullptr);
    const uint32_t variables_end = bss->address + bss->size;
    // The subtraction is unsigned, so a stack limit below the end of the variables wraps to a huge
    // number and fails as well.
    EXPECT_LT(address("__StackLimit") - variables_end, 8u) << "only alignment between variables and stack";
    EXPECT_EQ(address("__StackTop") - address("__StackLimit"), kStackBytes);
    // The Arm procedure call standard wants the stack pointer 8-byte aligned.
    EXPECT_EQ(address("__StackTop") % 8u, 0u);
    EXPECT_LE(address("__StackTop"), kSramBase + 0x1000u);
}

}  // namespace
