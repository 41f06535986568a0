// Power loss during a calibration: at every step of the record write and at
// seeded random instants. The next power-up must boot and run, and find the
// old record, the new one, or a degraded one whose erased channels keep their
// bits at 0; a record the board reported as saved must read back whole. A
// record left half written (erased values beside written ones) lights the
// error LED steadily; an old, new or wholly erased one leaves it off.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "firmware_view/firmware_objects.h"
#include "regs/flashctl.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

const Record kOld = {{3000, 3010, 3020, 3030, 3040, 3050, 3060, 3070},
                     {1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070}};
const Channels kFirst = {600, 610, 620, 630, 640, 650, 660, 670};
const Channels kSecond = {3600, 3610, 3620, 3630, 3640, 3650, 3660, 3670};
const Record kNew = calibrated_from(kFirst, kSecond);

bool is_flashctl(uint32_t address) {
    return address >= mspm0::FLASHCTL_BASE && address < mspm0::FLASHCTL_BASE + 0x2000u;
}
bool is_record_view(uint32_t address) {
    return address >= CALIBRATION_RECORD_READ_VIEW && address < CALIBRATION_RECORD_READ_VIEW + 32u;
}

enum class Found { kOld, kNew, kDegraded, kPartlyWritten };

// Erased values (which no ADC code gives) beside written ones.
bool partly_written(const Record &record) {
    int erased = 0;
    for (size_t k = 0; k < 8; ++k) {
        erased += (record.white[k] == 0xFFFFu) + (record.black[k] == 0xFFFFu);
    }
    return erased != 0 && erased != 16;
}

struct Tally {
    int old_record = 0;
    int new_record = 0;
    int degraded = 0;
    int partly_written = 0;
    int reported_saved = 0;
    void count(Found found, bool saved) {
        old_record += found == Found::kOld;
        new_record += found == Found::kNew;
        degraded += found == Found::kDegraded || found == Found::kPartlyWritten;
        partly_written += found == Found::kPartlyWritten;
        reported_saved += saved;
    }
    void print(const char *what, size_t cuts) const {
        std::printf(
            "%s: %zu power cuts; next power-up found old %d, new %d, degraded %d (partly written, shown on the "
            "error LED: %d); reported saved before the cut %d\n",
            what, cuts, old_record, new_record, degraded, partly_written, reported_saved);
    }
};

// One board over the old record, calibrating, with a power cut armed by the
// caller; `power_up_and_check` restores power and judges what survived.
class Trial {
public:
    Trial() {
        board_.record_pins(false);
        store_record(board_, kOld);
        board_.power_on();
        board_.run_for(kBootTime);
        watch_.on_pass([this](Cycles) { saw_saved_ = saw_saved_ || state() == KEY_WHITE_DONE; });
        times_ = schedule_calibration(board_, board_.now(), kFirst, kSecond, live_);
    }

    Board &board() { return board_; }
    LoopWatch &watch() { return watch_; }
    const CalibrationTimes &times() const { return times_; }

    void cut_at(Cycles t) {
        cut_by_ = std::max(cut_by_, t);
        board_.schedule(t, [this](Cycles) { cut(); });
    }
    // Cuts right after bus access number `n` (counted from the board's start):
    // the next platform call finds the power gone.
    void cut_after_access(uint64_t n) {
        // Subscribed after the watch, so its count includes this access.
        board_.mcu().subscribe(0, ~0u, [this, n](const Mcu::Access &access) {
            if (watch_.accesses() == n) {
                board_.schedule(access.now, [this](Cycles) { cut(); });
            }
        });
    }
    bool was_cut() const { return cut_; }

    Found power_up_and_check() {
        board_.run_until(std::max({board_.now(), times_.end, cut_by_}) + ms(10));
        EXPECT_TRUE(cut_) << "the armed cut never happened";
        board_.key_up();
        board_.set_sensor(uniform(4095));
        board_.power_on();
        watch_.restart();
        const uint64_t passes = watch_.passes();
        board_.run_for(kBootTime + ms(100));
        const bool err_led_early = board_.err_led();
        board_.run_for(ms(100));
        EXPECT_TRUE(invariants_hold(board_, true));
        EXPECT_GT(watch_.passes(), passes + 5) << "the loop does not run after the power-up";

        const Record found = stored_record(board_);
        const bool partial = partly_written(found);
        EXPECT_EQ(board_.err_led(), partial) << describe(found);
        EXPECT_EQ(err_led_early, partial) << "steady from power-up on: " << describe(found);
        EXPECT_EQ(firmware::record_damaged(board_), partial ? 1u : 0u);
        if (saw_saved_) {
            EXPECT_EQ(found, kNew) << "reported saved, but reads back " << describe(found);
        }
        if (found == kOld) {
            return Found::kOld;
        }
        if (found == kNew) {
            return Found::kNew;
        }
        const uint8_t degraded = degraded_channels(found, kOld, kNew);
        for (size_t k = 0; k < 8; ++k) {
            if ((degraded >> k) & 1u) {
                EXPECT_TRUE(channel_erased(found, k)) << "channel " << k << " of " << describe(found);
            }
        }
        // Every channel sees full scale: whole channels set their bit, degraded ones stay at 0.
        EXPECT_EQ(firmware::digital(board_), static_cast<uint8_t>(~degraded)) << describe(found);
        return partial ? Found::kPartlyWritten : Found::kDegraded;
    }

    bool reported_saved() const { return saw_saved_; }

private:
    int state() { return firmware::state(board_).value; }
    void cut() {
        if (cut_) {
            return;
        }
        cut_ = true;
        saw_saved_ = saw_saved_ || state() == KEY_WHITE_DONE;
        *live_ = false;
        board_.power_off();
    }

    Board board_;
    LoopWatch watch_{board_};
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
    CalibrationTimes times_;
    Cycles cut_by_ = 0;
    bool cut_ = false;
    bool saw_saved_ = false;
};

struct Access {
    uint64_t number;
    uint32_t address;
    uint32_t value;
    bool is_write;
};

struct WriteTrace {
    std::vector<Access> accesses;                     // flash controller and record view, from the save on
    std::vector<std::pair<Cycles, Cycles>> commands;  // start and end of each flash command
};

// The save of an uninterrupted calibration, access by access.
WriteTrace trace_save() {
    Trial trial;
    WriteTrace trace;
    trial.board().mcu().subscribe(0, ~0u, [&](const Mcu::Access &access) {
        if (access.now >= trial.times().second_press &&
            (is_flashctl(access.address) || is_record_view(access.address))) {
            trace.accesses.push_back(Access{trial.watch().accesses(), access.address, access.value, access.is_write});
        }
    });
    trial.board().mcu().flash().add_observer([&](const FlashEvent &event) {
        if (event.phase == FlashEvent::Phase::kStarted) {
            trace.commands.emplace_back(event.time, kNever);
        } else if (event.phase == FlashEvent::Phase::kFinished) {
            trace.commands.back().second = event.time;
        }
    });
    trial.board().run_until(trial.times().end);
    EXPECT_EQ(firmware::state(trial.board()).value, KEY_IDLE);
    EXPECT_EQ(stored_record(trial.board()), kNew);
    return trace;
}

// Cut points of the write: before its first access, after every register
// write, after every status read that shows a change (command running,
// command done), and after the read-back.
std::vector<uint64_t> access_cut_points(const WriteTrace &trace) {
    std::vector<uint64_t> points;
    points.push_back(trace.accesses.front().number - 1);
    uint32_t last_status = ~0u;
    for (const Access &access : trace.accesses) {
        const bool status = access.address == mspm0::FLASHCTL_BASE + mspm0::flashctl::STATCMD;
        if (access.is_write && is_flashctl(access.address)) {
            points.push_back(access.number);
        } else if (status && access.value != last_status) {
            points.push_back(access.number);
            last_status = access.value;
        }
    }
    points.push_back(trace.accesses.back().number);
    return points;
}

TEST(PowerCut, AtEveryStepOfTheRecordWriteLeavesOldNewOrDegradedRecord) {
    const WriteTrace trace = trace_save();
    ASSERT_EQ(trace.commands.size(), 5u) << "one erase and four word programs";
    Tally tally;
    size_t cuts = 0;
    const std::vector<uint64_t> points = access_cut_points(trace);
    // Under a sanitizer every fourth point, still covering each command.
    const size_t stride = kSanitized ? 4 : 1;
    for (size_t i = 0; i < points.size(); i += stride) {
        const uint64_t point = points[i];
        SCOPED_TRACE("cut after bus access " + std::to_string(point));
        Trial trial;
        trial.cut_after_access(point);
        const Found found = trial.power_up_and_check();
        tally.count(found, trial.reported_saved());
        ++cuts;
    }
    // Inside each command: a quarter, half and three quarters through it.
    for (const auto &[start, end] : trace.commands) {
        for (Cycles part = 1; part <= 3; ++part) {
            SCOPED_TRACE("cut at " + std::to_string(part) + "/4 of a command");
            Trial trial;
            trial.cut_at(start + (end - start) * part / 4);
            const Found found = trial.power_up_and_check();
            tally.count(found, trial.reported_saved());
            ++cuts;
        }
    }
    tally.print("flash write steps", cuts);
    EXPECT_GT(tally.old_record, 0);
    EXPECT_GT(tally.degraded, 0);
    EXPECT_GT(tally.partly_written, 0);
}

TEST(PowerCut, AtSeededRandomInstantsOfACalibrationNeverLosesASavedRecord) {
    const WriteTrace trace = trace_save();
    const Cycles write_start = trace.commands.front().first - us(50);
    const Cycles write_end = trace.commands.back().second + us(50);
    const CalibrationTimes times = Trial().times();
    const Cycles calibration_start = times.start;
    const Cycles calibration_end = times.end + ms(100);

    std::mt19937_64 random(8);
    const size_t count = scaled(1000, 100);
    Tally tally;
    uint64_t skipped = 0;
    for (size_t i = 0; i < count; ++i) {
        // Half the instants anywhere in the calibration, half inside the write.
        const bool in_write = i % 2 == 1;
        std::uniform_int_distribution<Cycles> pick(in_write ? write_start : calibration_start,
                                                   in_write ? write_end : calibration_end);
        const Cycles at = pick(random);
        SCOPED_TRACE("cut at cycle " + std::to_string(at));
        Trial trial;
        trial.cut_at(at);
        const Found found = trial.power_up_and_check();
        tally.count(found, trial.reported_saved());
        skipped += trial.watch().passes_skipped();
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    tally.print("random instants", count);
    EXPECT_GT(tally.old_record + tally.new_record, 0);
    EXPECT_GT(skipped, 0u) << "the calibrations run as in boardsim, repeating passes skipped";
}

}  // namespace
