// Simulated time: CPU cycles of the 32 MHz processor clock since power-up of
// the simulation. Nothing in the simulator reads a wall clock.
#pragma once
#include <cstdint>
#include <limits>

namespace vboard {

using Cycles = uint64_t;

inline constexpr Cycles kCpuHz = 32'000'000;
inline constexpr Cycles kCyclesPerUs = kCpuHz / 1'000'000;
inline constexpr Cycles kCyclesPerMs = kCpuHz / 1'000;
inline constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

constexpr Cycles us(uint64_t n) { return n * kCyclesPerUs; }
constexpr Cycles ms(uint64_t n) { return n * kCyclesPerMs; }
constexpr Cycles seconds(uint64_t n) { return n * kCpuHz; }
// Nanoseconds of a time, for traces with nanosecond resolution.
constexpr uint64_t to_ns(Cycles t) { return t * 1000u / kCyclesPerUs; }
constexpr double to_ms(Cycles t) { return static_cast<double>(t) / static_cast<double>(kCyclesPerMs); }

}  // namespace vboard
