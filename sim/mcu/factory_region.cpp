/*
 * Answers a load of the one constant it holds; a load of another address is reported and gives 0,
 * and a store is reported and changes nothing.
 */
#include "mcu/factory_region.h"

#include "mcu/unimplemented.h"
#include "regs/factoryregion.h"
#include "regs/memory_map.h"

namespace vboard {

using namespace mspm0::factoryregion;

uint32_t FactoryRegion::read(uint32_t address) {
    if (address - mspm0::FACTORYREGION_BASE == SRAMFLASH) {
        return MSPM0L1306_SRAMFLASH;
    }
    report_unimplemented(address, false);
    return 0;
}

void FactoryRegion::write(uint32_t address, uint32_t value) {
    report_unimplemented(address, true, value);  // read-only
}

}  // namespace vboard
