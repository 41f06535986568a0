// A flash fault the board can inject into its flash controller.
#pragma once
#include <cstdint>

namespace vboard {

// From the (after+1)-th command of the given kind on, `count` commands misbehave.
struct FlashFault {
    enum class Kind { kFailErase, kFailProgram, kUnprogrammedBits };
    Kind kind = Kind::kFailProgram;
    int after = 0;                       // matching commands that still work first
    int count = 1;                       // how many then misbehave (-1: all)
    uint64_t bits = 0x0000000100000001;  // kUnprogrammedBits: bits left at 1
};

}  // namespace vboard
