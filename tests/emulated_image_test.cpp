// The Cortex-M0+ image of the target build, run instruction by instruction on
// the virtual board, against the host build of the same sources: one script
// drives both boards side by side, and at every check point the image must
// show what the host build shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board.h"
#include "calibration_fixture.h"
#include "firmware_view/firmware_objects.h"
#include "regs/flashctl.h"
#include "regs/memory_map.h"
#include "sensor_surface.h"

namespace {

using namespace vboard;

constexpr Channels kStoredWhite = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};
constexpr Channels kStoredBlack = {400, 400, 400, 400, 400, 400, 400, 400};
// The calibration tests' surfaces: the procedure runs the same on both builds.
constexpr Channels kStripes = calibration::kIdleSurface;
constexpr Channels kOtherStripes = {500, 3500, 500, 3500, 500, 3500, 500, 3500};
using calibration::kFirstSurface;
using calibration::kProbe;
using calibration::kSecondSurface;
constexpr int kIdle = 0;

struct Snapshot {
    uint8_t byte = 0;
    uint8_t leds = 0;
    bool key_led = false;
    bool err_led = false;
    int state = -1;
    Channels white{};
    Channels black{};
    std::array<uint8_t, 32> record{};
    bool operator==(const Snapshot &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Snapshot &s) {
    out << "byte " << int{s.byte} << ", leds " << int{s.leds} << ", key led " << s.key_led << ", err led " << s.err_led
        << ", state " << s.state << ", white[0] " << s.white[0] << ", black[0] " << s.black[0] << ", record[0..1] "
        << int{s.record[0]} << " " << int{s.record[1]};
    return out;
}

class EmulatedImage : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = EmulatedCpu::default_image_path();
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "no image at " << path
                         << "; build it first: cmake --preset target && cmake --build --preset target";
        }
        host_ = std::make_unique<Board>();
        BoardOptions options;
        options.image_path = path;
        image_ = std::make_unique<Board>(options);
        both([](Board &b) { vboard::testing::storeCalibration(b, kStoredWhite, kStoredBlack); });
    }

    void both(const std::function<void(Board &)> &step) {
        step(*host_);
        step(*image_);
    }
    void run(Cycles d) {
        both([d](Board &b) { b.run_for(d); });
    }
    void press(Cycles hold) {
        both([](Board &b) { b.key_down(); });
        run(hold);
        both([](Board &b) { b.key_up(); });
    }
    void surface(const Channels &codes) {
        both([&codes](Board &b) { b.set_sensor(codes); });
    }

    static Snapshot snapshot(Board &b) {
        Snapshot s;
        s.leds = b.channel_leds();
        s.state = firmware::state_value(b);
        // While the key LED blinks its phase is not comparable: where a timed
        // state ends in the same millisecond as a blink step, which of the two
        // a main-loop pass sees first depends on the pass's length, and that
        // differs between the builds. Steady, it must agree.
        s.key_led = s.state == kIdle && b.key_led();
        s.err_led = b.err_led();
        s.white = firmware::white(b);
        s.black = firmware::black(b);
        std::copy_n(record_sector(b.flash()).begin(), s.record.size(), s.record.begin());
        s.byte = b.read_byte();  // last: the frame takes simulated time
        return s;
    }

    // Both boards at the same point; returns what the image shows.
    Snapshot expect_same(const char *where) {
        const Snapshot host = snapshot(*host_);
        const Snapshot image = snapshot(*image_);
        EXPECT_EQ(image, host) << "at " << where;
        EXPECT_FALSE(image_->halted()) << image_->halt_reason();
        return image;
    }

    std::unique_ptr<Board> host_;
    std::unique_ptr<Board> image_;
};

TEST_F(EmulatedImage, BootsAndServesTheLineByteAsTheHostBuildDoes) {
    surface(kStripes);
    both([](Board &b) { b.power_on(); });
    run(ms(600));
    const Snapshot booted = expect_same("boot");
    EXPECT_EQ(booted.state, kIdle);
    EXPECT_EQ(booted.white, kStoredWhite);
    EXPECT_EQ(booted.byte, 0x55);
    EXPECT_EQ(booted.leds, 0x55);

    surface(kProbe);
    run(ms(100));
    EXPECT_EQ(expect_same("mid-grey surface").byte, 0x55);  // between the thresholds each bit holds
}

TEST_F(EmulatedImage, AFullCalibrationSavesTheSameRecordAndItIsLiveAfterAPowerCycle) {
    surface(kStripes);
    both([](Board &b) { b.power_on(); });
    run(ms(600));
    expect_same("boot");

    press(ms(4500));
    run(ms(1500));
    const Snapshot waiting = expect_same("long press");
    EXPECT_EQ(waiting.byte, 0u);

    surface(kFirstSurface);
    press(ms(100));
    run(ms(1600));
    expect_same("first surface captured");

    surface(kSecondSurface);
    press(ms(100));
    run(ms(1600));
    const Snapshot saved = expect_same("second surface captured and saved");
    EXPECT_EQ(saved.state, kIdle);
    EXPECT_NE(saved.record, (std::array<uint8_t, 32>{}));
    EXPECT_NE(saved.white, kStoredWhite);

    surface(kProbe);
    run(ms(100));
    const Snapshot probed = expect_same("probe after calibration");
    EXPECT_EQ(probed.byte, 0xFF);

    both([](Board &b) { b.power_cycle(); });
    run(ms(400));
    const Snapshot restarted = expect_same("after a power cycle");
    EXPECT_EQ(restarted.white, saved.white);
    EXPECT_EQ(restarted.byte, 0xFF);
}

// A fast read that leaves the host's recurring frame time-out due with
// SysTick: the two come in one wake-up, and the acquisition must keep its pace
// (one channel per millisecond) and the byte follow the sensor as fast as
// after any other read, on both builds.
TEST_F(EmulatedImage, AReadLeavingTheTimeOutOnASysTickKeepsTheAcquisitionPace) {
    std::array<Cycles, 2> restarted{};
    std::array<Board *, 2> boards{host_.get(), image_.get()};
    for (size_t i = 0; i < boards.size(); ++i) {
        // TIMG0 CTR: an edge restarts the time-out
        boards[i]->mcu().subscribe(0x40085800u, 0x40085804u, [&restarted, i](const Mcu::Access &access) {
            if (access.is_write) restarted[i] = access.now;
        });
    }
    surface(kStripes);
    both([](Board &b) { b.power_on(); });
    run(ms(600));
    constexpr Cycles kPeriod = kCpuHz / 200'000;
    for (long offset : {0L, 16L, 32L, 48L}) {
        for (size_t i = 0; i < boards.size(); ++i) {
            Board &b = *boards[i];
            SCOPED_TRACE(::testing::Message()
                         << (i == 0 ? "host build" : "image") << ", time-out " << offset << " cycles from a SysTick");
            b.set_sensor(kStripes);
            b.run_for(ms(40));
            // A 200 kHz frame whose time-out, one millisecond after its last edge, falls `offset` from a SysTick.
            const Cycles tick = b.mcu().systick().next_event();
            const Cycles due = b.now() + ms(2) + 7 * kPeriod + 60 + 31999;
            const Cycles shift = static_cast<Cycles>((offset + 2 * ms(1)) % ms(1));
            ReadOptions read{.clock_hz = 200'000, .edges = 8, .pause = ms(2)};
            read.pause += (shift + tick % ms(1) + ms(1) - due % ms(1)) % ms(1);
            b.read_frame(read);
            const long landed = static_cast<long>((restarted[i] + 31999 + ms(1) - tick % ms(1)) % ms(1));
            SCOPED_TRACE(::testing::Message() << "landed " << (landed > 16000 ? landed - 32000 : landed));
            b.set_sensor(kOtherStripes);
            const Cycles changed = b.now();
            b.run_for(ms(40));
            const std::vector<Cycles> steps = b.pin_edges(pins::ADDR0, changed);
            EXPECT_GE(steps.size(), 36u) << "address steps in the 40 ms after the read";
            EXPECT_EQ(b.read_byte(ReadOptions{.clock_hz = 50'000, .edges = 8, .pause = us(1500)}), 0xAA)
                << "the byte 40 ms after the sensor changed";
        }
    }
}

TEST_F(EmulatedImage, NeverUsesMoreThanItsStack) {
    surface(kStripes);
    both([](Board &b) { b.power_on(); });
    run(ms(600));
    for (int frame = 0; frame < 20; ++frame) {
        both([](Board &b) { b.read_byte(ReadOptions{.clock_hz = 400'000, .edges = 8, .pause = ms(2)}); });
    }
    const EmulatedCpu &cpu = *image_->emulator();
    EXPECT_GT(cpu.stack_used(), 0u);
    EXPECT_LT(cpu.stack_used(), cpu.stack_size());
}

TEST_F(EmulatedImage, AnInterruptNobodyServesHaltsInDefaultHandlerOnBothBuilds) {
    constexpr int kTimg1 = 2;  // enabled here, served by no handler of the firmware
    surface(kStripes);
    both([](Board &b) { b.power_on(); });
    run(ms(400));
    both([](Board &b) {
        b.mcu().write32(0xE000E100u, 1u << kTimg1);  // NVIC_ISER
        b.mcu().nvic().set_line(kTimg1, true);
    });
    run(ms(5));

    EXPECT_TRUE(host_->halted());
    ASSERT_TRUE(image_->halted());
    EXPECT_NE(image_->halt_reason().find("Default_Handler"), std::string::npos) << image_->halt_reason();
    EXPECT_NE(image_->halt_reason().find("IRQ 2"), std::string::npos) << image_->halt_reason();
    EXPECT_EQ(host_->halt_reason(), image_->halt_reason()) << "one halt rule, one report";
}

// A body in place of the reset handler is the host build's alone; the image
// board refuses it before it resets anything or tells anyone of a power-up.
TEST_F(EmulatedImage, APowerUpRunningABodyIsRefusedBeforeTheBoardChanges) {
    int power_changes = 0;
    image_->on_power_change([&](const PowerChange &) { ++power_changes; });
    EXPECT_THROW(image_->power_on_running([] {}), std::logic_error);
    EXPECT_EQ(power_changes, 0);
    EXPECT_FALSE(image_->powered());
    image_->power_on();
    EXPECT_EQ(power_changes, 1);
    EXPECT_TRUE(image_->powered());
}

// The image runs from the flash controller's own array: a sector the
// controller erases under the running code is gone for the engine too, as on
// the chip, where the main loop's next pass then finds no instructions.
TEST_F(EmulatedImage, CodeTheFlashControllerErasesIsGoneForTheImage) {
    using namespace mspm0::flashctl;
    Board &board = *image_;
    board.power_on();
    board.run_for(ms(400));
    ASSERT_FALSE(board.halted()) << board.halt_reason();
    const uint32_t code = board.emulator()->symbol_address("Key_Process") & ~1u;  // runs at every pass
    const uint32_t sector = code / mspm0::FLASH_SECTOR_SIZE;
    ASSERT_LT(sector, 32u) << "protected by CMDWEPROTA";
    ASSERT_NE(sector, 0u) << "the vector table stays";
    Mcu &mcu = board.mcu();
    mcu.write32(mspm0::FLASHCTL_BASE + CMDWEPROTA, CMDWEPROTA_ALL & ~(1u << sector));
    mcu.write32(mspm0::FLASHCTL_BASE + CMDTYPE, COMMAND_ERASE | SIZE_SECTOR);
    mcu.write32(mspm0::FLASHCTL_BASE + CMDADDR, code);
    mcu.write32(mspm0::FLASHCTL_BASE + CMDEXEC, 1);
    board.run_for(ms(50));

    EXPECT_EQ(mcu.read32(mspm0::FLASHCTL_BASE + STATCMD), STATCMD_CMDDONE | STATCMD_CMDPASS);
    uint16_t fetched = 0;
    board.emulator()->read_memory(code, &fetched, sizeof fetched);
    EXPECT_EQ(fetched, 0xFFFFu);
    // The first instruction fetched from the erased sector is undefined: a
    // HardFault there, not old code run on.
    ASSERT_TRUE(board.halted());
    const std::string &reason = board.halt_reason();
    const std::string invalid = "Invalid instruction (UC_ERR_INSN_INVALID) at ";
    const size_t at = reason.find(invalid);
    ASSERT_NE(at, std::string::npos) << reason;
    EXPECT_NE(reason.find("HardFault"), std::string::npos) << reason;
    EXPECT_EQ(std::stoul(reason.substr(at + invalid.size()), nullptr, 16) / mspm0::FLASH_SECTOR_SIZE, sector) << reason;
}

}  // namespace
