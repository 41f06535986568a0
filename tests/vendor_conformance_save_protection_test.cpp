// The calibration save's sector protection against TI's DriverLib, on both
// front ends (the suite runs again on the image as *.image): while the save
// masks interrupts, the accesses to CPUSS.CTL, the factory constants and the
// protection registers are those of five of TI's DL_FlashCTL_unprotectSector
// calls on the record's sector 60 (tests/vendor_conformance_protection.h),
// one before the erase and one before each of the four programs.
#include <gtest/gtest.h>

#include <vector>

#include "calibration_fixture.h"
#include "vendor_conformance_protection.h"

namespace {

using namespace calibration;

TEST_F(Calibration, ASavesUnprotectsAreTisAccessForAccess) {
    protection::ProtectionRecorder recorder(board.mcu(), [this](const Mcu::Access &) { return board.cpu().primask(); });
    long_press(ms(1000));
    run(ms(1500));
    present_surface(kFirstSurface);
    run_to_state(KEY_WAIT_WHITE, ms(1200));
    run(ms(1500));
    present_surface(kSecondSurface);
    run_to_state(KEY_WHITE_DONE, ms(400) + save_stretch(board));
    ASSERT_EQ(flash_record(), record_bytes(kNewWhite, kNewBlack)) << "the save ran";

    std::vector<protection::Step> steps;
    for (int command = 0; command < 5; ++command) {
        const std::vector<protection::Step> one = protection::main_sector_steps(0xF000u, false);
        steps.insert(steps.end(), one.begin(), one.end());
    }
    EXPECT_EQ(recorder.accesses, protection::expected_accesses(steps, recorder.accesses));
}

}  // namespace
