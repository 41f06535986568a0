// DriverLib's CPU subsystem operations: the flash fetch path's prefetcher and
// caches (CPUSS.CTL).
#pragma once
#include <cstdint>

#include "hw_access.h"
#include "regs/cpuss.h"
#include "regs/memory_map.h"

// Switches the instruction cache, prefetcher and literal cache through CPUSS.CTL. Each option
// constant is its register bit or zero, so one value per feature can be ORed into a single control
// word.
inline constexpr uint32_t DL_CORE_PREFETCH_ENABLED = mspm0::cpuss::CTL_PREFETCH;
inline constexpr uint32_t DL_CORE_PREFETCH_DISABLED = 0u;
inline constexpr uint32_t DL_CORE_CACHE_ENABLED = mspm0::cpuss::CTL_ICACHE;
inline constexpr uint32_t DL_CORE_CACHE_DISABLED = 0u;
inline constexpr uint32_t DL_CORE_LITERAL_CACHE_ENABLED = mspm0::cpuss::CTL_LITEN;
inline constexpr uint32_t DL_CORE_LITERAL_CACHE_DISABLED = 0u;

// Writes the whole register, so all three choices must be passed each time; a zero argument turns
// that feature off.
inline void DL_CORE_configInstruction(uint32_t icache, uint32_t prefetch, uint32_t litCache) {
    hw_write32(mspm0::CPUSS_BASE + mspm0::cpuss::CTL, icache | prefetch | litCache);
}

inline uint32_t DL_CORE_getInstructionConfig(void) {
    using namespace mspm0::cpuss;
    return hw_read32(mspm0::CPUSS_BASE + CTL) & (CTL_ICACHE | CTL_PREFETCH | CTL_LITEN);
}
