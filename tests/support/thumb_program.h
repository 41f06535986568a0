// A small Cortex-M0+ program of a test's own, assembled by hand and written as
// an ELF image the instruction emulator loads: the core's behaviour pinned
// with a few instructions instead of the whole firmware.
//
// The vector table takes the first 192 bytes (48 slots); code starts after it.
// Every slot not given a handler points at a NOP-and-branch spin, the halt
// rule's unserved-interrupt loop. Registers are low registers r0..r7.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vboard::testing {

class ThumbProgram {
public:
    static constexpr uint32_t kCodeStart = 48u * 4u;
    static constexpr uint32_t kStackTop = 0x20001000u;
    static constexpr uint32_t kStackLimit = 0x20000C00u;

    // --- Instructions (one halfword each, but for BL-free code that is all).
    void movs(int rd, uint8_t imm) { emit(static_cast<uint16_t>(0x2000u | rd << 8 | imm)); }
    void adds(int rd, uint8_t imm) { emit(static_cast<uint16_t>(0x3000u | rd << 8 | imm)); }
    void subs(int rd, uint8_t imm) { emit(static_cast<uint16_t>(0x3800u | rd << 8 | imm)); }
    void subs_registers(int rd, int rn, int rm) { emit(static_cast<uint16_t>(0x1A00u | rm << 6 | rn << 3 | rd)); }
    // STR/LDR rt, [rn, #offset], offset a multiple of 4 below 128.
    void str(int rt, int rn, uint32_t offset) { emit(static_cast<uint16_t>(0x6000u | offset / 4 << 6 | rn << 3 | rt)); }
    void ldr(int rt, int rn, uint32_t offset) { emit(static_cast<uint16_t>(0x6800u | offset / 4 << 6 | rn << 3 | rt)); }
    // rd = a 32-bit constant, through a literal pool after the code.
    void load(int rd, uint32_t value) {
        literals_.push_back(Literal{static_cast<uint32_t>(code_.size()), value});
        emit(static_cast<uint16_t>(0x4800u | rd << 8));
    }
    void nop() { emit(0xBF00u); }
    void wfi() { emit(0xBF30u); }
    void wfe() { emit(0xBF20u); }
    void sev() { emit(0xBF40u); }
    void yield() { emit(0xBF10u); }
    void cpsid() { emit(0xB672u); }
    void cpsie() { emit(0xB662u); }
    void bx_lr() { emit(0x4770u); }
    // B and B<cond> to a label's address (`here()` before or after).
    void b(uint32_t target) { emit(static_cast<uint16_t>(0xE000u | (offset_to(target) >> 1 & 0x7FFu))); }
    void bhs(uint32_t target) { emit(static_cast<uint16_t>(0xD200u | (offset_to(target) >> 1 & 0xFFu))); }
    void bne(uint32_t target) { emit(static_cast<uint16_t>(0xD100u | (offset_to(target) >> 1 & 0xFFu))); }

    // The address the next instruction lands at.
    uint32_t here() const { return kCodeStart + 2u * static_cast<uint32_t>(code_.size()); }
    // The reset handler starts at the first instruction; `exception` (a
    // vector slot) enters at `address`.
    void vector(int exception, uint32_t address) { vectors_[exception] = address; }
    // A label of the code as a function symbol in the image.
    void symbol(const std::string &name, uint32_t address) { symbols_[name] = address; }

    // Writes the image to a file in the test's temporary directory; returns its path.
    std::string write(const std::string &name) {
        const uint32_t spin = here();
        nop();
        b(spin);
        std::vector<uint8_t> flash = layout(spin);
        const std::string path = (std::filesystem::temp_directory_path() / (name + ".elf")).string();
        std::ofstream out(path, std::ios::binary);
        const std::vector<uint8_t> elf = elf_file(flash);
        out.write(reinterpret_cast<const char *>(elf.data()), static_cast<std::streamsize>(elf.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
        return path;
    }

private:
    struct Literal {
        uint32_t at;  // halfword index of the LDR
        uint32_t value;
    };

    void emit(uint16_t halfword) { code_.push_back(halfword); }
    int32_t offset_to(uint32_t target) const {
        return static_cast<int32_t>(target) - static_cast<int32_t>(here() + 4u);
    }

    std::vector<uint8_t> layout(uint32_t spin) {
        std::vector<uint8_t> flash(kCodeStart + 2u * code_.size(), 0);
        uint32_t pool = (static_cast<uint32_t>(flash.size()) + 3u) & ~3u;
        flash.resize(pool + 4u * literals_.size(), 0);
        for (const Literal &literal : literals_) {
            const uint32_t pc = kCodeStart + 2u * literal.at;
            const uint32_t offset = pool - ((pc + 4u) & ~3u);
            if (offset / 4u > 0xFFu) {
                throw std::logic_error("literal pool out of reach");
            }
            code_[literal.at] = static_cast<uint16_t>(code_[literal.at] | offset / 4u);
            put32(flash, pool, literal.value);
            pool += 4u;
        }
        std::memcpy(&flash[kCodeStart], code_.data(), 2u * code_.size());
        put32(flash, 0, kStackTop);
        for (int slot = 1; slot < 48; ++slot) {
            const auto it = vectors_.find(slot);
            const uint32_t entry = slot == 1 ? kCodeStart : it != vectors_.end() ? it->second : spin;
            put32(flash, 4u * static_cast<uint32_t>(slot), entry | 1u);
        }
        symbols_["reset_entry"] = kCodeStart;
        symbols_["unserved_spin"] = spin;
        return flash;
    }

    static void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
        if (bytes.size() < at + 4) {
            bytes.resize(at + 4, 0);
        }
        std::memcpy(&bytes[at], &value, 4);
    }
    static void put16(std::vector<uint8_t> &bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }

    // ELF header, one PT_LOAD program header, the flash bytes, then a symbol
    // table, its string table and the three section headers (null, symtab, strtab).
    std::vector<uint8_t> elf_file(const std::vector<uint8_t> &flash) const {
        std::vector<std::pair<std::string, uint32_t>> symbols(symbols_.begin(), symbols_.end());
        symbols.emplace_back("__StackLimit", kStackLimit);
        symbols.emplace_back("__StackTop", kStackTop);
        std::string strings(1, '\0');
        std::vector<uint8_t> symtab(16, 0);
        for (const auto &[name, address] : symbols) {
            const size_t at = symtab.size();
            symtab.resize(at + 16, 0);
            put32(symtab, at, static_cast<uint32_t>(strings.size()));
            const bool function = name.rfind("__", 0) != 0;
            put32(symtab, at + 4, function ? address | 1u : address);
            symtab[at + 12] = static_cast<uint8_t>(0x10u | (function ? 2u : 0u));  // global, FUNC or NOTYPE
            put16(symtab, at + 14, 1);                                             // defined
            strings += name;
            strings.push_back('\0');
        }
        const uint32_t code_at = 52 + 32;
        const uint32_t symtab_at = (code_at + static_cast<uint32_t>(flash.size()) + 3u) & ~3u;
        const uint32_t strings_at = symtab_at + static_cast<uint32_t>(symtab.size());
        const uint32_t sections_at = (strings_at + static_cast<uint32_t>(strings.size()) + 3u) & ~3u;
        std::vector<uint8_t> elf(sections_at + 3 * 40, 0);
        const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        std::memcpy(elf.data(), ident, sizeof ident);
        put16(elf, 16, 2);   // executable
        put16(elf, 18, 40);  // ARM
        put32(elf, 20, 1);
        put32(elf, 24, kCodeStart | 1u);
        put32(elf, 28, 52);
        put32(elf, 32, sections_at);
        put16(elf, 40, 52);
        put16(elf, 42, 32);
        put16(elf, 44, 1);
        put16(elf, 46, 40);
        put16(elf, 48, 3);
        put32(elf, 52, 1);  // PT_LOAD at 0
        put32(elf, 56, code_at);
        put32(elf, 68, static_cast<uint32_t>(flash.size()));
        put32(elf, 72, static_cast<uint32_t>(flash.size()));
        put32(elf, 76, 5);
        std::memcpy(&elf[code_at], flash.data(), flash.size());
        std::memcpy(&elf[symtab_at], symtab.data(), symtab.size());
        std::memcpy(&elf[strings_at], strings.data(), strings.size());
        const uint32_t symtab_header = sections_at + 40;
        put32(elf, symtab_header + 4, 2);  // SHT_SYMTAB
        put32(elf, symtab_header + 16, symtab_at);
        put32(elf, symtab_header + 20, static_cast<uint32_t>(symtab.size()));
        put32(elf, symtab_header + 24, 2);  // its strings: section 2
        put32(elf, symtab_header + 36, 16);
        const uint32_t strings_header = sections_at + 80;
        put32(elf, strings_header + 4, 3);  // SHT_STRTAB
        put32(elf, strings_header + 16, strings_at);
        put32(elf, strings_header + 20, static_cast<uint32_t>(strings.size()));
        return elf;
    }

    std::vector<uint16_t> code_;
    std::vector<Literal> literals_;
    std::map<int, uint32_t> vectors_;
    std::map<std::string, uint32_t> symbols_;
};

}  // namespace vboard::testing
