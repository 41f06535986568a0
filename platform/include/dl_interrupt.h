// DriverLib interrupt-group operations (CPUSS).
#pragma once
#include <cstdint>

#include "hw_access.h"
#include "regs/cpuss.h"
#include "regs/memory_map.h"

enum DL_INTERRUPT_GROUP : uint32_t {
    DL_INTERRUPT_GROUP_0 = 0u,
    DL_INTERRUPT_GROUP_1 = 1u,
};
// What the group-1 index reads: the source with the highest priority pending.
enum DL_INTERRUPT_GROUP1_IIDX : uint32_t {
    DL_INTERRUPT_GROUP1_IIDX_GPIOA = mspm0::cpuss::GROUP1_IIDX_GPIOA,
    DL_INTERRUPT_GROUP1_IIDX_COMP0 = mspm0::cpuss::GROUP1_IIDX_COMP0,
};

// The group's highest pending source; reading it clears that source's flag in the group.
inline uint32_t DL_Interrupt_getPendingGroup(DL_INTERRUPT_GROUP group) {
    using namespace mspm0::cpuss;
    return hw_read32(mspm0::CPUSS_BASE + INT_GROUP0_IIDX + INT_GROUP_STRIDE * group);
}
