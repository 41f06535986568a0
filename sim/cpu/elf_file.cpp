#include "cpu/elf_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vboard {

namespace {

// Field offsets of the ELF32 headers; the file is read as bytes so that the
// host's struct layout never matters.
constexpr size_t kEhdrSize = 52;
constexpr uint32_t kElfMagic = 0x464C457Fu;  // "\x7fELF" read little-endian
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kStbWeak = 2;
constexpr uint16_t kEmArm = 40;
constexpr uint32_t kVectorTableHead = 8;  // the initial stack pointer and the reset vector

class Reader {
public:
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
    std::vector<uint8_t> bytes(size_t offset, size_t n) const {
        check(offset, n);
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + n)};
    }
    // The NUL-terminated string at `offset`.
    std::string text(size_t offset) const {
        std::string text;
        for (size_t c = offset; u8(c) != 0; ++c) {
            text.push_back(static_cast<char>(u8(c)));
        }
        return text;
    }
    // A header that points past the end is a file cut short (or a header
    // overwritten): say where the file ends and how far the header reaches.
    void check(size_t offset, size_t n) const {
        if (offset + n > bytes_.size() || offset + n < offset) {
            throw ElfError(path_, "file truncated at byte " + std::to_string(bytes_.size()) +
                                      ": its headers describe bytes up to " +
                                      std::to_string(static_cast<uint64_t>(offset) + n));
        }
    }

private:
    const std::vector<uint8_t> &bytes_;
    const std::string &path_;
};

// Where the program and section header tables lie.
struct Tables {
    uint32_t phoff;
    uint32_t shoff;
    uint16_t phentsize;
    uint16_t phnum;
    uint16_t shentsize;
    uint16_t shnum;
};

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ElfError(path, "cannot open the image");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks the identification and returns the header's table positions.
Tables read_header(const Reader &r, const std::string &path, size_t file_size) {
    if (file_size < kEhdrSize || r.u32(0) != kElfMagic || r.u8(4) != 1 || r.u8(5) != 1 || r.u16(18) != kEmArm) {
        throw ElfError(path, "not a 32-bit little-endian ARM ELF file");
    }
    return Tables{r.u32(28), r.u32(32), r.u16(42), r.u16(44), r.u16(46), r.u16(48)};
}

// The PT_LOAD segments that carry file bytes (not .bss or the stack).
std::vector<ElfSegment> read_segments(const Reader &r, const Tables &t) {
    std::vector<ElfSegment> segments;
    for (uint16_t i = 0; i < t.phnum; ++i) {
        const size_t ph = t.phoff + static_cast<size_t>(i) * t.phentsize;
        if (r.u32(ph) != kPtLoad || r.u32(ph + 16) == 0) {
            continue;
        }
        segments.push_back(ElfSegment{r.u32(ph + 12), r.u32(ph + 8), r.bytes(r.u32(ph + 4), r.u32(ph + 16))});
    }
    return segments;
}

// The named, defined symbols of the symbol table in section header `sh`.
void read_symbol_table(const Reader &r, const Tables &t, size_t sh, std::vector<ElfSymbol> &symbols) {
    const uint32_t symoff = r.u32(sh + 16);
    const uint32_t symsize = r.u32(sh + 20);
    const uint32_t entsize = r.u32(sh + 36);
    const size_t strtab = t.shoff + static_cast<size_t>(r.u32(sh + 24)) * t.shentsize;
    const uint32_t stroff = r.u32(strtab + 16);
    for (uint32_t s = entsize; entsize != 0 && s + entsize <= symsize; s += entsize) {
        const size_t sym = symoff + s;
        const uint32_t name = r.u32(sym);
        if (name == 0 || r.u16(sym + 14) == 0) {
            continue;  // unnamed or undefined
        }
        const bool function = (r.u8(sym + 12) & 0xFu) == kSttFunc;
        const bool weak = (r.u8(sym + 12) >> 4) == kStbWeak;
        const uint32_t value = r.u32(sym + 4);
        symbols.push_back(
            ElfSymbol{r.text(stroff + name), function ? (value & ~1u) : value, r.u32(sym + 8), function, weak});
    }
}

std::vector<ElfSymbol> read_symbols(const Reader &r, const Tables &t) {
    std::vector<ElfSymbol> symbols;
    for (uint16_t i = 0; i < t.shnum; ++i) {
        const size_t sh = t.shoff + static_cast<size_t>(i) * t.shentsize;
        if (r.u32(sh + 4) == kShtSymtab) {
            read_symbol_table(r, t, sh, symbols);
        }
    }
    return symbols;
}

}  // namespace

ElfFile::ElfFile(const std::string &path) : path_(path) {
    const std::vector<uint8_t> file = read_file(path_);
    const Reader reader(file, path_);
    const Tables tables = read_header(reader, path_, file.size());
    segments_ = read_segments(reader, tables);
    // Out of reset the core reads its stack pointer and first instruction's
    // address from here: an image without them would run whatever flash held.
    if (!loads(0, kVectorTableHead)) {
        throw ElfError(
            path_, "nothing is loaded at the vector table (address 0x00000000): " + std::to_string(segments_.size()) +
                       " loadable segment(s) with file bytes, none of them there");
    }
    symbols_ = read_symbols(reader, tables);
    for (size_t i = 0; i < symbols_.size(); ++i) {
        by_name_.emplace(symbols_[i].name, i);  // the first of each name stays
    }
}

bool ElfFile::loads(uint32_t address, uint32_t size) const {
    // Segments may abut, so walk the range forward through whichever covers it.
    uint64_t next = address;
    const uint64_t end = static_cast<uint64_t>(address) + size;
    bool advanced = true;
    while (next < end && advanced) {
        advanced = false;
        for (const ElfSegment &segment : segments_) {
            const uint64_t first = segment.load_address;
            const uint64_t past = first + segment.bytes.size();
            if (first <= next && next < past) {
                next = past;
                advanced = true;
            }
        }
    }
    return next >= end;
}

std::optional<ElfSymbol> ElfFile::find(const std::string &name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) {
        return std::nullopt;
    }
    return symbols_[it->second];
}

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
