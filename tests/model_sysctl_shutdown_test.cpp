// SHUTDOWN as the MCU sees it, from TI's material: the register state is
// lost but for SHUTDNSTORE0..3; the IO hold their state through SHUTDOWN and
// the wake-up until SHDNIOREL releases them; an IO whose cell enables a
// wake-up (WUEN) wakes the device when its level is the cell's WCOMP, the
// cells as SHUTDOWN found them; RSTCAUSE says why the device last reset and
// is cleared by its read; a power-on ends all of it.
#include <gtest/gtest.h>

#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/gpio.h"
#include "regs/iomux.h"
#include "regs/memory_map.h"
#include "regs/sysctl.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;
using namespace mspm0::sysctl;

using vboard::testing::SilentInput;

constexpr uint32_t kSysctl = mspm0::SYSCTL_BASE;
constexpr int kLed = 1;    // PA1, an output held high through SHUTDOWN
constexpr int kWake = 18;  // PA18, TI's wake-up pin on the LaunchPad
constexpr uint32_t kRelease = SHDNIOREL_KEY | SHDNIOREL_RELEASE;

uint32_t pincm(int pin) { return mspm0::IOMUX_BASE + mspm0::iomux::pincm_offset(static_cast<uint32_t>(pin)); }

class Shutdown : public ::testing::Test {
protected:
    Shutdown() {
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) { reports.push_back(a); });
    }
    ~Shutdown() override { set_unimplemented_handler(previous_); }

    uint32_t sysctl(uint32_t offset) { return mcu.read32(kSysctl + offset); }
    void set_sysctl(uint32_t offset, uint32_t value) { mcu.write32(kSysctl + offset, value); }
    void power_port() {
        using namespace mspm0::gprcm;
        mcu.write32(mspm0::GPIOA_BASE + PWREN, PWREN_KEY | PWREN_ENABLE);
        mcu.advance_to(mcu.now() + 16);
    }
    // PA1 driven high, PA18 an input waking the device at `wake_cell`'s level.
    void set_up(uint32_t wake_cell) {
        using namespace mspm0::iomux;
        power_port();
        mcu.write32(pincm(kLed), PINCM_PC | PINCM_PF_GPIO);
        mcu.write32(mspm0::GPIOA_BASE + mspm0::gpio::DOUTSET31_0, 1u << kLed);
        mcu.write32(mspm0::GPIOA_BASE + mspm0::gpio::DOESET31_0, 1u << kLed);
        mcu.write32(pincm(kWake), PINCM_PC | PINCM_INENA | PINCM_PF_GPIO | wake_cell);
    }
    void drive(int pin, Drive level) { mcu.gpio().set_external(pin, level, mcu.now()); }

    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
    std::vector<UnimplementedAccess> reports;

private:
    UnimplementedHandler previous_;
};

constexpr uint32_t kWakeOnHigh = mspm0::iomux::PINCM_WUEN | mspm0::iomux::PINCM_WCOMP;
constexpr uint32_t kWakeOnLow = mspm0::iomux::PINCM_WUEN;

TEST_F(Shutdown, APowerUpReadsAsAPorOnceAndTheStorageAsZero) {
    EXPECT_EQ(sysctl(RSTCAUSE), RSTCAUSE_ID_PORHWFAIL);
    EXPECT_EQ(sysctl(RSTCAUSE), RSTCAUSE_ID_NORST) << "a read clears the cause";
    for (uint32_t n = 0; n < SHUTDNSTORE_COUNT; ++n) {
        EXPECT_EQ(sysctl(SHUTDNSTORE0 + 4u * n), 0u);
    }
    EXPECT_EQ(sysctl(SYSSTATUS) & SYSSTATUS_SHDNIOLOCK, 0u);
    EXPECT_FALSE(mcu.shut_down());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Shutdown, AnIoAtItsWakeLevelWakesTheDeviceWithTheStorageKeptAndTheIoHeld) {
    (void)sysctl(RSTCAUSE);
    set_up(kWakeOnHigh);
    drive(kWake, Drive::kLow);  // the LaunchPad's pull-down on S1
    set_sysctl(SHUTDNSTORE0, 0x5A);
    set_sysctl(SHUTDNSTORE0 + 12u, 0xC3);
    ASSERT_TRUE(mcu.gpio().level(kLed));
    mcu.enter_shutdown();
    EXPECT_TRUE(mcu.shut_down());
    // The registers are lost, the pin is not.
    EXPECT_EQ(mcu.gpio().output_latch(), 0u);
    EXPECT_EQ(mcu.gpio().pincm(kWake), 0u);
    EXPECT_TRUE(mcu.gpio().level(kLed));
    mcu.advance_to(mcu.now() + ms(5));
    EXPECT_FALSE(mcu.wake_from_shutdown()) << "PA18 low: no wake-up";
    drive(kWake, Drive::kHigh);
    ASSERT_TRUE(mcu.wake_from_shutdown());
    EXPECT_FALSE(mcu.shut_down());
    EXPECT_EQ(sysctl(RSTCAUSE), RSTCAUSE_ID_BORWAKESHUTDN);
    EXPECT_EQ(sysctl(SHUTDNSTORE0), 0x5Au);
    EXPECT_EQ(sysctl(SHUTDNSTORE0 + 12u), 0xC3u);
    EXPECT_NE(sysctl(SYSSTATUS) & SYSSTATUS_SHDNIOLOCK, 0u);
    EXPECT_TRUE(mcu.gpio().level(kLed)) << "held after the wake-up too";
    EXPECT_TRUE(reports.empty());
}

TEST_F(Shutdown, TheIoFollowTheirRegistersAgainOnlyOnceReleasedWithTheKey) {
    set_up(kWakeOnHigh);
    drive(kWake, Drive::kLow);
    mcu.enter_shutdown();
    drive(kWake, Drive::kHigh);
    ASSERT_TRUE(mcu.wake_from_shutdown());
    // The program sets PA1 up again, low, before the release: the pin stays.
    power_port();
    mcu.write32(pincm(kLed), mspm0::iomux::PINCM_PC | mspm0::iomux::PINCM_PF_GPIO);
    mcu.write32(mspm0::GPIOA_BASE + mspm0::gpio::DOESET31_0, 1u << kLed);
    EXPECT_TRUE(mcu.gpio().level(kLed));
    set_sysctl(SHDNIOREL, SHDNIOREL_RELEASE);  // no key
    EXPECT_TRUE(mcu.gpio().level(kLed));
    EXPECT_NE(sysctl(SYSSTATUS) & SYSSTATUS_SHDNIOLOCK, 0u);
    set_sysctl(SHDNIOREL, kRelease);
    EXPECT_FALSE(mcu.gpio().level(kLed));
    EXPECT_EQ(sysctl(SYSSTATUS) & SYSSTATUS_SHDNIOLOCK, 0u);
    EXPECT_TRUE(reports.empty());
}

// WCOMP is the level that wakes, compared as SHUTDOWN begins as well.
struct WakeCase {
    const char *name;
    uint32_t cell;
    Drive at_entry;
    bool wakes_at_once;
    Drive later;
    bool wakes_later;
};
const WakeCase kWakeCases[] = {
    {"on_1_high_at_entry", kWakeOnHigh, Drive::kHigh, true, Drive::kHigh, true},
    {"on_0_low", kWakeOnLow, Drive::kHigh, false, Drive::kLow, true},
    {"on_0_low_at_entry", kWakeOnLow, Drive::kLow, true, Drive::kLow, true},
    {"on_0_stays_high", kWakeOnLow, Drive::kHigh, false, Drive::kHigh, false},
    {"no_wuen", mspm0::iomux::PINCM_WCOMP, Drive::kLow, false, Drive::kHigh, false},
};

class WakeLevel : public Shutdown, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeLevel, IsTheCellsWcomp) {
    const WakeCase &c = GetParam();
    set_up(c.cell);
    drive(kWake, c.at_entry);
    mcu.enter_shutdown();
    EXPECT_EQ(mcu.wake_from_shutdown(), c.wakes_at_once);
    if (!c.wakes_at_once) {
        drive(kWake, c.later);
        EXPECT_EQ(mcu.wake_from_shutdown(), c.wakes_later);
    }
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Cells, WakeLevel, ::testing::ValuesIn(kWakeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Shutdown, TheCauseKeptIsTheLowestLevelSinceTheLastRead) {
    set_up(kWakeOnHigh);
    mcu.enter_shutdown();
    drive(kWake, Drive::kHigh);
    ASSERT_TRUE(mcu.wake_from_shutdown());
    EXPECT_EQ(sysctl(RSTCAUSE), RSTCAUSE_ID_PORHWFAIL) << "the power-up's POR, unread, outranks the BOR";
    EXPECT_EQ(sysctl(RSTCAUSE), RSTCAUSE_ID_NORST);
}

TEST_F(Shutdown, APowerUpEndsTheHoldAndClearsTheStorage) {
    set_up(kWakeOnHigh);
    set_sysctl(SHUTDNSTORE0 + 4u, 0x11);
    mcu.enter_shutdown();
    mcu.reset();
    EXPECT_FALSE(mcu.shut_down());
    EXPECT_FALSE(mcu.gpio().level(kLed));
    EXPECT_EQ(sysctl(SHUTDNSTORE0 + 4u), 0u);
    EXPECT_EQ(sysctl(SYSSTATUS) & SYSSTATUS_SHDNIOLOCK, 0u);
}

TEST_F(Shutdown, WhatTheModelDoesNotFollowIsReported) {
    set_sysctl(SHUTDNSTORE0 + 8u, 0x1FF);  // a byte a word
    (void)sysctl(SHDNIOREL);               // write-only
    set_sysctl(RSTCAUSE, 0);               // read-only
    set_sysctl(SYSSTATUS, 0);              // read-only
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].address, kSysctl + SHUTDNSTORE0 + 8u);
    EXPECT_EQ(reports[1].address, kSysctl + SHDNIOREL);
    EXPECT_EQ(reports[2].address, kSysctl + RSTCAUSE);
    EXPECT_EQ(reports[3].address, kSysctl + SYSSTATUS);
    // An inverted wake-up pin: which level WCOMP compares TI does not say.
    set_up(kWakeOnHigh | mspm0::iomux::PINCM_INV);
    mcu.enter_shutdown();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[4].address, pincm(kWake));
}

}  // namespace
