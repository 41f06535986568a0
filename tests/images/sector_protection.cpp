// DriverLib's sector protection calls, one case after another, each after a
// clear-status (every sector protected again): unprotects of main sectors on
// both sides of sector 32 and of a non-main sector, then protects after the
// whole main flash was opened. The test records the accesses of each case
// and compares them with what TI's functions of the same names do.
#include <cstdint>

#include "dl_flashctl.h"
#include "regs/memory_map.h"

extern "C" {
volatile uint32_t finished;  // 1 when every case has run
}

namespace {

struct Case {
    uint32_t address;
    DL_FLASHCTL_REGION_SELECT region;
    bool protect;  // main flash opened, then the sector protected again
};

// The order the test's table follows.
constexpr Case kCases[] = {
    {0x1400u, DL_FLASHCTL_REGION_SELECT_MAIN, false},  // sector 5
    {0x7C00u, DL_FLASHCTL_REGION_SELECT_MAIN, false},  // sector 31, the last of CMDWEPROTA
    {0x8000u, DL_FLASHCTL_REGION_SELECT_MAIN, false},  // sector 32, the first of CMDWEPROTB
    {0xF000u, DL_FLASHCTL_REGION_SELECT_MAIN, false},  // sector 60, the calibration record's
    {mspm0::NONMAIN_BASE, DL_FLASHCTL_REGION_SELECT_NONMAIN, false},
    {0x1400u, DL_FLASHCTL_REGION_SELECT_MAIN, true},
    {0xF000u, DL_FLASHCTL_REGION_SELECT_MAIN, true},
    {mspm0::NONMAIN_BASE, DL_FLASHCTL_REGION_SELECT_NONMAIN, true},
};

}  // namespace

int main(void) {
    for (const Case &c : kCases) {
        DL_FlashCTL_executeClearStatus(FLASHCTL);
        if (c.protect) {
            DL_FlashCTL_unprotectMainMemory(FLASHCTL);
            DL_FlashCTL_protectSector(FLASHCTL, c.address, c.region);
        } else {
            DL_FlashCTL_unprotectSector(FLASHCTL, c.address, c.region);
        }
    }
    finished = 1;
    for (;;) {
        __asm volatile("wfi");
    }
}
