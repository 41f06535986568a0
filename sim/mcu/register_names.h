// The names of the registers the models implement, by TI's device headers
// (the reference manual's names): for the messages that report an access a
// model refuses. A refused access to a register named here is a setting or
// a direction of access the model does not follow; one to an offset named
// nowhere is a register no model has. Asked only when an access is reported:
// no model decodes its registers through this table.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vboard {

// How TI's header declares the register (__IO, __I, __O).
enum class RegisterAccess { kReadWrite, kReadOnly, kWriteOnly };

// A field of a register by TI's name, for showing what a refused store set.
struct RegisterField {
    const char *name;
    uint32_t mask;
};

struct RegisterName {
    std::string block;  // the register block, as the device header names it ("ADC0", "SYSCTL")
    std::string name;   // the register in it ("CTL2", "MEMCTL[3]", "CPU_INT.IMASK")
    const char *model;  // the model that implements it ("the ADC model")
    RegisterAccess access;
    std::span<const RegisterField> fields;  // in bit order; empty where the table lists none
};

// The register a model implements at `address`, or nullopt where none does.
std::optional<RegisterName> register_name_at(uint32_t address);

// A window of a modelled block the table names registers in, for the checks
// that walk it.
struct NamedWindow {
    uint32_t base;
    uint32_t size;
};
std::vector<NamedWindow> named_windows();

}  // namespace vboard
