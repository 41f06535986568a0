/*
 * Loads a 32-bit little-endian ARM ELF file into two lists: the segments that have bytes to load,
 * and the named, defined symbols. The constructor does all the parsing and throws
 * std::runtime_error when the file cannot be opened, is of another kind or is cut short. It
 * fetches header fields through Reader, which checks each offset against the file size. Afterwards
 * find looks a symbol up by name through an index into the list, while function_at scans that list
 * by address.
 */
#include "elf_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vboard {

namespace {

// Field offsets of the ELF32 headers; the file is read as bytes so that the
// host's struct layout never matters.
constexpr size_t kEhdrSize = 52;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kStbWeak = 2;
constexpr uint16_t kEmArm = 40;

class Reader {
public:
    // Keeps references only, so the bytes and the path must outlive the Reader.
    explicit Reader(const std::vector<uint8_t> &bytes, const std::string &path) : bytes_(bytes), path_(path) {}
    uint32_t u32(size_t offset) const {
        check(offset, 4);
        uint32_t value;
        std::memcpy(&value, &bytes_[offset], 4);  // little-endian host and file
        return value;
    }
    uint16_t u16(size_t offset) const {
        check(offset, 2);
        return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    uint8_t u8(size_t offset) const {
        check(offset, 1);
        return bytes_[offset];
    }
    void check(size_t offset, size_t n) const {
        // The second test catches a sum that wraps around and would otherwise look small enough.
        if (offset + n > bytes_.size() || offset + n < offset) {
            throw std::runtime_error(path_ + ": truncated ELF file");
        }
    }

private:
    const std::vector<uint8_t> &bytes_;
    const std::string &path_;
};

}  // namespace

ElfFile::ElfFile(const std::string &path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open image " + path);
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Reader r(file, path_);
    // Must come before the memcmp, which reads the first bytes without a check of its own.
    r.check(0, kEhdrSize);
    if (std::memcmp(file.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        r.u8(4) != 1 || r.u8(5) != 1 || r.u16(18) != kEmArm) {
        throw std::runtime_error(path + ": not a 32-bit little-endian ARM ELF file");
    }
    const uint32_t phoff = r.u32(28);
    const uint32_t shoff = r.u32(32);
    const uint16_t phentsize = r.u16(42);
    const uint16_t phnum = r.u16(44);
    const uint16_t shentsize = r.u16(46);
    const uint16_t shnum = r.u16(48);

    for (uint16_t i = 0; i < phnum; ++i) {
        // Steps by the entry size the file states, widened to size_t before the multiplication.
        const size_t ph = phoff + static_cast<size_t>(i) * phentsize;
        if (r.u32(ph) != kPtLoad || r.u32(ph + 16) == 0) {
            continue;  // not loadable, or no file bytes (.bss, the stack)
        }
        const uint32_t offset = r.u32(ph + 4);
        const uint32_t filesz = r.u32(ph + 16);
        r.check(offset, filesz);
        // The physical address (offset 12) comes first, then the virtual one (offset 8); they
        // differ for data stored in flash and copied to RAM at startup.
        segments_.push_back(ElfSegment{r.u32(ph + 12), r.u32(ph + 8),
                                       std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + filesz)});
    }

    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + static_cast<size_t>(i) * shentsize;
        if (r.u32(sh + 4) != kShtSymtab) {
            continue;
        }
        const uint32_t symoff = r.u32(sh + 16);
        const uint32_t symsize = r.u32(sh + 20);
        const uint32_t entsize = r.u32(sh + 36);
        // The symbol table's link field is the section index of the string table that holds its
        // names.
        const size_t strtab = shoff + static_cast<size_t>(r.u32(sh + 24)) * shentsize;
        const uint32_t stroff = r.u32(strtab + 16);
        // Starts at the second entry, because entry 0 of an ELF symbol table is reserved. With
        // 16-byte entries and a size of 48, s takes 16 and 32. An entry size of zero skips the
        // table instead of looping for ever.
        for (uint32_t s = entsize; entsize != 0 && s + entsize <= symsize; s += entsize) {
            const size_t sym = symoff + s;
            const uint32_t name = r.u32(sym);
            const uint8_t type = r.u8(sym + 12) & 0xFu;
            if (name == 0 || r.u16(sym + 14) == 0) {
                continue;  // unnamed or undefined
            }
            std::string text;
            // Each character goes through the bounds check, so a name without its terminating zero
            // ends in an exception.
            for (size_t c = stroff + name; r.u8(c) != 0; ++c) {
                text.push_back(static_cast<char>(r.u8(c)));
            }
            const bool function = type == kSttFunc;
            const uint32_t value = r.u32(sym + 4);
            // Stores the index the symbol is about to get, so it has to run before the push_back.
            by_name_.emplace(text, symbols_.size());
            const bool weak = (r.u8(sym + 12) >> 4) == kStbWeak;
            // Bit 0 of a function's value marks Thumb code and is not part of its address: 0x101
            // becomes 0x100. Data symbols keep their value, as they may lie at odd addresses.
            symbols_.push_back(ElfSymbol{text, function ? (value & ~1u) : value, r.u32(sym + 8), function, weak});
        }
    }
}

std::optional<ElfSymbol> ElfFile::find(const std::string &name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) {
        return std::nullopt;
    }
    return symbols_[it->second];
}

// The range excludes its end, so a symbol at 0x100 of size 0x10 covers 0x100 to 0x10F and one of
// size 0 matches nothing. Where several overlap, the first wins, except that a strong symbol
// replaces a weak one. The result is null if none matches and otherwise points into symbols_.
const ElfSymbol *ElfFile::function_at(uint32_t address) const {
    const ElfSymbol *found = nullptr;
    for (const ElfSymbol &symbol : symbols_) {
        if (symbol.function && address >= symbol.address && address < symbol.address + symbol.size &&
            (found == nullptr || (found->weak && !symbol.weak))) {
            found = &symbol;
        }
    }
    return found;
}

}  // namespace vboard
