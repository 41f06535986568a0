// DriverLib's reads of the factory constants. Each one turns the instruction
// cache off around its read, as TI's do (the constants are not to be cached),
// and restores CPUSS.CTL after it.
#pragma once
#include <cstdint>

#include "dl_core.h"
#include "hw_access.h"
#include "regs/cpuss.h"
#include "regs/factoryregion.h"
#include "regs/memory_map.h"

namespace dl_detail {
inline uint32_t factory_word_uncached(uint32_t offset) {
    const uint32_t ctl = DL_CORE_getInstructionConfig();
    DL_CORE_configInstruction(DL_CORE_CACHE_DISABLED, DL_CORE_PREFETCH_ENABLED, DL_CORE_LITERAL_CACHE_ENABLED);
    const uint32_t word = hw_read32(mspm0::FACTORYREGION_BASE + offset);
    hw_write32(mspm0::CPUSS_BASE + mspm0::cpuss::CTL, ctl);
    return word;
}
}  // namespace dl_detail

// Main flash in KiB.
inline uint16_t DL_FactoryRegion_getMAINFlashSize(void) {
    using namespace mspm0::factoryregion;
    return static_cast<uint16_t>(dl_detail::factory_word_uncached(SRAMFLASH) & SRAMFLASH_MAINFLASH_SZ_MASK);
}

inline uint8_t DL_FactoryRegion_getNumBanks(void) {
    using namespace mspm0::factoryregion;
    const uint32_t banks_less_one =
        (dl_detail::factory_word_uncached(SRAMFLASH) & SRAMFLASH_MAINNUMBANKS_MASK) >> SRAMFLASH_MAINNUMBANKS_SHIFT;
    return static_cast<uint8_t>(banks_less_one + 1u);
}
