// SHUTDOWN and the wake-up from it by a program of our own on the emulator
// (tests/images/shutdown_wake.cpp), as TI's sysctl_shutdown example goes
// through them: nothing runs in SHUTDOWN, the IO hold their state through
// it and the wake-up until the program releases them, a high level on PA18
// wakes the device, which starts from its reset vector with RSTCAUSE saying
// why and the SHUTDNSTORE bytes kept.
#include <gtest/gtest.h>

#include <vector>

#include "regs/memory_map.h"
#include "regs/sysctl.h"
#include "test_image.h"

namespace {

using namespace vboard;

constexpr int kLed = 1;
constexpr int kWakePin = 18;

class ShutdownImage : public TestImage {
protected:
    ShutdownImage() : TestImage("shutdown_wake") {}
    void SetUp() override {
        TestImage::SetUp();
        if (IsSkipped()) {
            return;
        }
        mcu.gpio().set_external(kWakePin, Drive::kLow, mcu.now());  // the LaunchPad's pull-down on S1
        mcu.gpio().set_listener([this](Cycles now, uint32_t old_levels, uint32_t new_levels) {
            if (((old_levels ^ new_levels) >> kLed) & 1u) {
                led_edges.push_back(now);
            }
        });
        const uint32_t release = mspm0::SYSCTL_BASE + mspm0::sysctl::SHDNIOREL;
        mcu.subscribe(release, release + 4, [this](const Mcu::Access &a) {
            if (a.is_write) {
                releases.push_back(a.now);
            }
        });
        const uint32_t cause = mspm0::SYSCTL_BASE + mspm0::sysctl::RSTCAUSE;
        mcu.subscribe(cause, cause + 4, [this](const Mcu::Access &a) {
            if (!a.is_write && a.value != 0) {
                starts.push_back(a.now);
            }
        });
    }
    // A press of S1: PA18 high for 1 ms.
    void press() {
        mcu.gpio().set_external(kWakePin, Drive::kHigh, mcu.now());
        run_for(ms(1));
        mcu.gpio().set_external(kWakePin, Drive::kLow, mcu.now());
    }

    std::vector<Cycles> led_edges;
    std::vector<Cycles> releases;
    std::vector<Cycles> starts;  // each start's read of RSTCAUSE
};

TEST_F(ShutdownImage, NothingRunsInShutdownAndTheIoHoldTheirState) {
    run_for(ms(5));
    ASSERT_TRUE(mcu.shut_down()) << halt_reason();
    EXPECT_TRUE(pin(kLed)) << "PA1 set high before SHUTDOWN";
    EXPECT_EQ(mcu.gpio().output_latch(), 0u) << "the port's registers are lost";
    const uint64_t instructions = cpu().instructions();
    const size_t edges = led_edges.size();
    run_for(ms(50));
    EXPECT_TRUE(mcu.shut_down());
    EXPECT_EQ(cpu().instructions(), instructions) << "no code runs in SHUTDOWN";
    EXPECT_TRUE(pin(kLed));
    EXPECT_EQ(led_edges.size(), edges);
    EXPECT_EQ(word("finished"), 0u);
}

TEST_F(ShutdownImage, AWakeUpStartsTheProgramAgainWithTheCauseAndTheStorageKept) {
    run_for(ms(5));
    ASSERT_TRUE(mcu.shut_down()) << halt_reason();
    const Cycles first_press = mcu.now();
    press();
    run_for(ms(5));
    ASSERT_TRUE(mcu.shut_down()) << "shut down again after the first wake-up: " << halt_reason();
    const Cycles second_press = mcu.now();
    press();
    ASSERT_TRUE(run_until_equal("finished", 1, ms(5))) << halt_reason();
    EXPECT_EQ(word("boot_cause"), mspm0::sysctl::RSTCAUSE_ID_BORWAKESHUTDN);
    EXPECT_EQ(word("cause_read_again"), 0u) << "RSTCAUSE is cleared by its read";
    EXPECT_EQ(word("wakes"), 2u) << "SHUTDNSTORE0 counted both wake-ups";
    EXPECT_EQ(word("kept"), 0xA5u) << "SHUTDNSTORE1, written at the power-up";
    EXPECT_EQ(word("locked_at_start"), 1u);
    EXPECT_EQ(word("locked_after_release"), 0u);
    // The power-up and each wake-up start the program; a wake-up at the
    // press (the level reaches the wake-up logic at once), main's first read
    // after the start-up code (its data copy, its BSS clear: about 12 us).
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_GE(starts[1], first_press);
    EXPECT_LT(starts[1], first_press + us(50));
    EXPECT_GE(starts[2], second_press);
    EXPECT_LT(starts[2], second_press + us(50));
}

TEST_F(ShutdownImage, TheIoChangeOnlyAtTheReleaseAfterTheNewSetUp) {
    run_for(ms(5));
    press();
    run_for(ms(5));
    press();
    ASSERT_TRUE(run_until_equal("finished", 1, ms(5))) << halt_reason();
    // PA1: high from the power-up on; the first wake-up's set-up makes it
    // low and the second's high, each taking effect at the release only,
    // 100 us after the set-up.
    ASSERT_EQ(releases.size(), 2u);
    ASSERT_EQ(led_edges.size(), 3u) << "the power-up's set-up, then the two releases";
    EXPECT_LT(led_edges[0], ms(1));
    EXPECT_EQ(led_edges[1], releases[0]);
    EXPECT_EQ(led_edges[2], releases[1]);
    EXPECT_TRUE(pin(kLed));
}

}  // namespace
