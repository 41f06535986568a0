// The host build runs the firmware natively, so no instruction is fetched
// from the model's flash; its code stands for code in flash, all of it but
// the flash command routine, which runs from SRAM and touches the flash
// controller only. While an erase or program works on the array, an access
// of the firmware's to the controller answers at once (the routine's polls);
// any other waits for the command's end, as the fetch of the code making it
// would on the chip.
#include <gtest/gtest.h>

#include "board/board.h"
#include "host_build_only.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"

namespace {

using namespace vboard;
using namespace mspm0::flashctl;

constexpr uint32_t kBase = mspm0::FLASHCTL_BASE;

struct Access {
    const char *name;
    uint32_t address;
    bool waits;
};

void PrintTo(const Access &a, std::ostream *out) { *out << a.name; }

class HostFlashStall : public ::testing::TestWithParam<Access> {};

TEST_P(HostFlashStall, AnAccessDuringAnEraseWaitsForItsEndUnlessItIsTheControllers) {
    SKIP_UNLESS_HOST_BUILD();
    Board board;
    HostCpu &cpu = *board.host_cpu();
    Cycles started = 0;
    Cycles answered = 0;
    board.power_on_running([&] {
        cpu.write32(kBase + CMDTYPE, COMMAND_CLEARSTATUS);
        cpu.write32(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        while ((cpu.read32(kBase + STATCMD) & STATCMD_CMDINPROGRESS) != 0) {
        }
        cpu.write32(kBase + CMDWEPROTB, ~(1u << 3));
        cpu.write32(kBase + CMDTYPE, COMMAND_ERASE | SIZE_SECTOR);
        cpu.write32(kBase + CMDADDR, 0xF000);
        cpu.write32(kBase + CMDEXEC, CMDEXEC_EXECUTE);
        started = board.now();
        (void)cpu.read32(GetParam().address);
        answered = board.now();
    });
    const Cycles erase = board.mcu().flash().times().erase;
    board.run_for(erase + ms(1));
    ASSERT_TRUE(board.cpu().body_finished());
    if (GetParam().waits) {
        EXPECT_GE(answered, started + erase - us(1)) << "answered only once the erase has ended";
    } else {
        EXPECT_LT(answered - started, us(1)) << "answered at once, while the erase runs";
    }
}

INSTANTIATE_TEST_SUITE_P(Accesses, HostFlashStall,
                         ::testing::Values(Access{"ControllersStatus", kBase + STATCMD, false},
                                           Access{"ControllersProtection", kBase + CMDWEPROTA, false},
                                           Access{"FlashReadView", mspm0::FLASH_ALIAS_BASE + 0x100, true},
                                           Access{"Systick", 0xE000E018u, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
