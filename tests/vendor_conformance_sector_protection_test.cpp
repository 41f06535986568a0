// DriverLib's sector protection against TI's functions of the same names, by
// a program of our own on the emulator (tests/images/sector_protection.cpp):
// each case's accesses to CPUSS.CTL, the factory constants and the protection
// registers, in order and with their values, are the ones TI's function makes
// (tests/vendor_conformance_protection.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "regs/flashctl.h"
#include "regs/memory_map.h"
#include "test_image.h"
#include "vendor_conformance_protection.h"

namespace {

using namespace vboard;
using protection::RegisterAccess;
using protection::Step;

struct Case {
    const char *what;
    std::vector<Step> steps;
};

// The image's cases, in its order.
std::vector<Case> cases() {
    using namespace protection;
    auto protect_main = [](uint32_t address) {
        std::vector<Step> steps = unprotect_main_memory_steps();
        const std::vector<Step> rest = main_sector_steps(address, true);
        steps.insert(steps.end(), rest.begin(), rest.end());
        return steps;
    };
    return {
        {"unprotect main sector 5", main_sector_steps(0x1400u, false)},
        {"unprotect main sector 31", main_sector_steps(0x7C00u, false)},
        {"unprotect main sector 32", main_sector_steps(0x8000u, false)},
        {"unprotect main sector 60", main_sector_steps(0xF000u, false)},
        {"unprotect non-main sector 0", nonmain_sector_steps(mspm0::NONMAIN_BASE, false)},
        {"protect main sector 5", protect_main(0x1400u)},
        {"protect main sector 60", protect_main(0xF000u)},
        {"protect non-main sector 0",
         [] {
             std::vector<Step> steps = unprotect_main_memory_steps();
             const std::vector<Step> rest = nonmain_sector_steps(mspm0::NONMAIN_BASE, true);
             steps.insert(steps.end(), rest.begin(), rest.end());
             return steps;
         }()},
    };
}

class SectorProtectionImage : public TestImage {
protected:
    SectorProtectionImage() : TestImage("sector_protection") {}
};

TEST_F(SectorProtectionImage, EachCallMakesTisAccessesInTisOrderWithTisValues) {
    protection::ProtectionRecorder recorder(mcu, [](const Mcu::Access &) { return true; });
    // Each case starts with a clear-status: its CMDEXEC store opens the case.
    std::vector<size_t> starts;
    const int key = mcu.subscribe(protection::flashctl(mspm0::flashctl::CMDEXEC),
                                  protection::flashctl(mspm0::flashctl::CMDEXEC) + 4u, [&](const Mcu::Access &a) {
                                      if (a.is_write) starts.push_back(recorder.accesses.size());
                                  });
    ASSERT_TRUE(run_until_equal("finished", 1, ms(10))) << halt_reason();
    mcu.unsubscribe(key);
    const std::vector<Case> expected = cases();
    ASSERT_EQ(starts.size(), expected.size());
    starts.push_back(recorder.accesses.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::vector<RegisterAccess> made(recorder.accesses.begin() + static_cast<long>(starts[i]),
                                               recorder.accesses.begin() + static_cast<long>(starts[i + 1]));
        EXPECT_EQ(made, protection::expected_accesses(expected[i].steps, made)) << expected[i].what;
    }
}

}  // namespace
