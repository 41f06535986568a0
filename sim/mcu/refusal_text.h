// The one wording of what a program reached that the virtual MCU does not
// follow, for every place that tells a user: a bare run's halt, the board
// simulator's warning, the debugger's refused access. A register a model
// implements is named, and the message says that a setting (or a direction
// of access) is what is missing, not the register; an offset no model
// implements stays an offset in its block.
#pragma once
#include <cstdint>
#include <string>

#include "mcu/unimplemented.h"

namespace vboard {

// "a write of 0x00001504 to ADC0 CTL2 (0x40005108), a value the ADC model
// does not implement"; "a read of 0x400A1FF0 in GPIOA, a register no model
// implements".
std::string refusal_text(const UnimplementedAccess &access);

// "an access to 0x40108800 in UART0 (at 0x40108000), which the virtual MCU
// does not model": a block of the chip that no model has.
std::string unmodelled_block_text(uint32_t address, const PeripheralBlock &block);

}  // namespace vboard
