/*
 * Words a refused access for a user. refusal_text looks the address up once and hands the result
 * to three helpers, for the fields a store set, where the access went and why nothing happened
 * there. An address without a name still gets a message, built from the peripheral block around it
 * or from the bare address. Nothing is kept between calls.
 */
#include "mcu/refusal_text.h"

#include <bit>
#include <cstdio>

#include "mcu/register_names.h"

namespace vboard {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// A field's setting: a number, in hex for a field of a byte or more (a key).
std::string setting_text(uint32_t value, uint32_t mask) {
    // The mask must not be 0: countr_zero would return 32, and shifting a 32-bit value that far is
    // undefined. With mask 0x300, value 0x200 gives 0x200 >> 8 = 2.
    const uint32_t setting = (value & mask) >> std::countr_zero(mask);
    if (std::popcount(mask) >= 8) {
        char text[16];
        (void)std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(setting));
        return text;
    }
    return std::to_string(setting);
}

// The fields a refused store set, "(RES 2, DMAEN 1)", with any bits beyond
// the listed fields; nothing for a register without a list, or for 0.
std::string fields_set(uint32_t value, const std::optional<RegisterName> &named) {
    if (!named || named->fields.empty() || value == 0) {
        return "";
    }
    std::string text;
    uint32_t rest = value;
    for (const RegisterField &field : named->fields) {
        // A field left at 0 is not shown, so the text lists what the store set and not what it
        // cleared.
        if ((value & field.mask) != 0) {
            text += (text.empty() ? "" : ", ") + std::string(field.name) + " " + setting_text(value, field.mask);
        }
        // Cleared whether or not the field was set, so rest ends up with just the bits outside the
        // listed fields.
        rest &= ~field.mask;
    }
    if (rest != 0) {
        text += (text.empty() ? "bits " : ", bits ") + hex(rest);
    }
    return " (" + text + ")";
}

// Where the access went: the register by its name, or the offset in its block.
std::string target(const UnimplementedAccess &access, const std::optional<RegisterName> &named) {
    if (named) {
        return named->block + " " + named->name + " (" + hex(access.address) + ")";
    }
    const PeripheralBlock *block = peripheral_block_at(access.address);
    return block != nullptr ? hex(access.address) + " in " + block->name : hex(access.address);
}

// Why nothing happened there.
std::string reason(const UnimplementedAccess &access, const std::optional<RegisterName> &named) {
    // Tested first, so that a DMA write to a register with a name is put down to the DMA and not
    // to the register.
    if (access.by_dma) {
        return "a destination the DMA model does not implement (it writes SRAM only)";
    }
    if (access.unpowered) {
        return "a register of an unpowered peripheral";
    }
    if (!named) {
        return peripheral_block_at(access.address) != nullptr ? "a register no model implements"
                                                              : "an address where the chip has no register";
    }
    if (access.is_write && named->access == RegisterAccess::kReadOnly) {
        return "a read-only register";
    }
    if (!access.is_write && named->access == RegisterAccess::kWriteOnly) {
        return "a write-only register";
    }
    return std::string(access.is_write ? "a value " : "a read ") + named->model + " does not implement";
}

}  // namespace

std::string refusal_text(const UnimplementedAccess &access) {
    const std::optional<RegisterName> named = register_name_at(access.address);
    const std::string what = access.is_write ? std::string(access.by_dma ? "a DMA write of " : "a write of ") +
                                                   hex(access.value) + fields_set(access.value, named) + " to "
                                             : "a read of ";
    return what + target(access, named) + ", " + reason(access, named);
}

std::string unmodelled_block_text(uint32_t address, const PeripheralBlock &block) {
    return "an access to " + hex(address) + " in " + block.name + " (at " + hex(block.base) +
           "), which the virtual MCU does not model";
}

}  // namespace vboard
