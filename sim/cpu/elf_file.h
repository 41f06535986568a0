// A 32-bit little-endian ELF executable as the instruction emulator loads it:
// the loadable segments at their load (physical) addresses, as a programmer
// writes them into flash, and the symbol table for names in reports and for
// reading firmware objects by name.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace vboard {

struct ElfSegment {
    uint32_t load_address;       // where the programmer puts the bytes (p_paddr)
    uint32_t run_address;        // where the code expects them at run time (p_vaddr)
    std::vector<uint8_t> bytes;  // p_filesz bytes from the file
};

struct ElfSymbol {
    std::string name;
    uint32_t address = 0;  // functions: without the Thumb bit
    uint32_t size = 0;
    bool function = false;
    bool weak = false;  // an alias the link may replace, such as an unserved interrupt's handler
};

// Why a file cannot be the image: what() is "path: reason", reason() the
// reason alone, for callers that name the file their own way.
class ElfError : public std::runtime_error {
public:
    ElfError(const std::string &path, const std::string &reason)
        : std::runtime_error(path + ": " + reason), reason_(reason) {}
    const std::string &reason() const { return reason_; }

private:
    std::string reason_;
};

class ElfFile {
public:
    // Throws ElfError for a file that is not such an executable, is cut short,
    // or loads nothing where the core fetches its first words (the vector
    // table's initial stack pointer and reset vector at address 0).
    explicit ElfFile(const std::string &path);

    const std::string &path() const { return path_; }
    const std::vector<ElfSegment> &segments() const { return segments_; }
    const std::vector<ElfSymbol> &symbols() const { return symbols_; }

    // True when the loadable segments put bytes at every address of [address, address + size).
    bool loads(uint32_t address, uint32_t size) const;

    std::optional<ElfSymbol> find(const std::string &name) const;
    // The function whose code contains `address`, if any; of several at one
    // address a global one before weak aliases.
    const ElfSymbol *function_at(uint32_t address) const;

private:
    std::string path_;
    std::vector<ElfSegment> segments_;
    std::vector<ElfSymbol> symbols_;
    std::unordered_map<std::string, size_t> by_name_;  // first symbol of each name
};

}  // namespace vboard
