// A day of seeded random use: key presses short and long (with bounce),
// the error input, sensor changes with noise, host reads and power cycles.
// The invariants are checked at every main-loop pass and every 100 ms.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "firmware_view/firmware_objects.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

// Tallies of one run, printed at its end. A press counts once when it is planned, whatever its
// bounces; a save counts when a loop pass first sees KEY_WHITE_DONE.
struct Counts {
    uint64_t presses = 0;
    uint64_t error_input_changes = 0;
    uint64_t sensor_changes = 0;
    uint64_t host_reads = 0;
    uint64_t power_cycles = 0;
    uint64_t saves = 0;
};

// The user: acts at random moments, presses on when the board waits for a
// capture, and resets a board whose error LED blinks.
class Soak {
public:
    // The pass callback is registered before the first power-up, so the checks cover the boot's
    // first loop pass too.
    explicit Soak(uint64_t seed) : random_(seed) {
        board_.record_pins(false);
        watch_.on_pass([this](Cycles) { check_pass(); });
        power_up();
    }

    // The day starts as a user's does, with a calibration over white and
    // black, so even a short day holds a completed one; random use follows.
    void run(Cycles duration) {
        // The end is fixed before the boot and the opening calibration, so both are part of
        // `duration`.
        const Cycles end = board_.now() + duration;
        board_.run_until(board_.now() + kBootTime);
        calibrate(board_, uniform(3500), uniform(400));
        schedule_action(board_.now() + ms(500));
        // Violations found inside a loop pass are only counted there; this loop ends the run at
        // the next 100 ms step, before later failures can pile up on the first.
        for (Cycles t = board_.now() + ms(100); t <= end; t += ms(100)) {
            board_.run_until(t);
            watchdog();
            if (violations_ > 0) {
                return;
            }
        }
    }

    uint64_t violations() const { return violations_; }
    const std::string &first_violation() const { return first_violation_; }
    const Counts &counts() const { return counts_; }
    const LoopWatch &watch() const { return watch_; }

private:
    // Both bounds are included. Every random choice comes from the one seeded generator, so an
    // added or removed draw changes the whole sequence after it.
    Cycles uniform_time(Cycles low, Cycles high) { return std::uniform_int_distribution<Cycles>(low, high)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void violate(const std::string &what) {
        // Only the first message is kept, since later violations are often consequences of it; the
        // count goes on.
        if (violations_++ == 0) {
            first_violation_ = "at " + std::to_string(to_ms(board_.now())) + " ms: " + what;
        }
    }

    void check_pass() {
        ++passes_since_power_up_;
        const auto holds = invariants_hold(board_, true);
        if (!holds) {
            violate(holds.message());
        }
        const int state = firmware::state(board_).value;
        // Counts the entry into the state, not the passes spent in it: three passes in
        // KEY_WHITE_DONE are one save.
        if (state == KEY_WHITE_DONE && last_state_ != KEY_WHITE_DONE) {
            ++counts_.saves;
        }
        last_state_ = state;
    }

    // Every 100 ms: the board runs, and the user answers what it shows.
    void watchdog() {
        // Without power no loop pass is due, so the checks below would report a false stall.
        if (!board_.powered()) {
            return;
        }
        const Cycles now = board_.now();
        if (board_.halted()) {
            violate("halted: " + board_.halt_reason());
        }
        // Catches a board that never reaches its loop after a power-up; the next check catches one
        // that stops later.
        if (passes_since_power_up_ == 0 && now - powered_at_ > kBootTime + ms(200)) {
            violate("no loop pass since the power-up");
        }
        if (watch_.since_last_pass(now) > ms(500)) {
            violate("no loop pass for " + std::to_string(to_ms(watch_.since_last_pass(now))) + " ms");
        }
        const int state = firmware::state(board_).value;
        // The board waits for a capture over many 100 ms steps; the flag keeps each step from
        // planning another press on top of the first.
        if ((state == KEY_WAIT_BLACK || state == KEY_WAIT_WHITE) && !press_planned_) {
            press(now + uniform_time(ms(100), ms(800)), uniform_time(ms(80), ms(300)));
        }
        // The flag stays set until the next power-up, so one error state plans one reset, not one
        // for every 100 ms it lasts.
        if ((state == KEY_CAPTURE_ERROR || state == KEY_LOCKED_ERROR) && !cycle_planned_) {
            cycle_planned_ = true;
            const Cycles off = uniform_time(ms(200), ms(3000));
            board_.schedule(now + off, [this](Cycles) { power_cycle(); });
        }
    }

    void power_up() {
        // A power cycle can fall in the middle of a press; the key is released first so that the
        // board does not boot with it held.
        board_.key_up();
        board_.power_on();
        watch_.restart();
        powered_at_ = board_.now();
        passes_since_power_up_ = 0;
        last_state_ = KEY_IDLE;
        cycle_planned_ = false;
    }

    void power_cycle() {
        // A planned reset and a random one can overlap; the second does nothing while the power is
        // off, so only one power-up is queued.
        if (!board_.powered()) {
            return;
        }
        ++counts_.power_cycles;
        board_.power_off();
        watch_.restart();
        press_planned_ = false;
        board_.schedule(board_.now() + uniform_time(ms(1), ms(500)), [this](Cycles) { power_up(); });
    }

    // A press of `hold`, with bounce at both ends now and then.
    void press(Cycles at, Cycles hold) {
        // Held until the release below or a power cycle, so the user's presses do not overlap.
        press_planned_ = true;
        ++counts_.presses;
        const int bounces = chance(0.3) ? static_cast<int>(uniform_time(1, 10)) : 0;
        for (int b = 0; b < bounces; ++b) {
            board_.schedule(at + us(200) * static_cast<Cycles>(2 * b), [this](Cycles) { board_.key_down(); });
            board_.schedule(at + us(200) * static_cast<Cycles>(2 * b + 1), [this](Cycles) { board_.key_up(); });
        }
        // The hold starts after the last bounce. With 3 bounces the key goes down at 0, 400 and
        // 800 us and up at 200, 600 and 1000 us, then stays down from 1200 us.
        const Cycles down = at + us(200) * static_cast<Cycles>(2 * bounces);
        board_.schedule(down, [this](Cycles) { board_.key_down(); });
        board_.schedule(down + hold, [this](Cycles) {
            board_.key_up();
            press_planned_ = false;
        });
    }

    // Each action queues its successor, so one entry is pending at a time and the chain runs on
    // through power cycles. Gaps average about 5 s, or some 17,000 actions in a day.
    void schedule_action(Cycles at) {
        board_.schedule(at, [this](Cycles now) {
            act(now);
            schedule_action(now + uniform_time(ms(100), seconds(10)));
        });
    }

    // Out of 100 draws, 30 are presses, 10 error input, 25 sensor changes, 32 host reads and 3
    // power cycles. A press or read that finds one still in progress is dropped.
    void act(Cycles now) {
        const int kind = std::uniform_int_distribution<int>(0, 99)(random_);
        if (kind < 30) {
            if (!press_planned_) {
                // Mostly taps; now and then a long press, or one held too long.
                const int length = std::uniform_int_distribution<int>(0, 19)(random_);
                // Of 20 lengths, 16 are taps, 3 long presses and 1 an overlong hold.
                const Cycles hold = length < 16   ? uniform_time(ms(5), ms(600))
                                    : length < 19 ? uniform_time(ms(4200), ms(9000))
                                                  : uniform_time(ms(15500), ms(17000));
                press(now, hold);
            }
        } else if (kind < 40) {
            ++counts_.error_input_changes;
            // A high input always goes low; a low one goes high half the time.
            err_in_ = !err_in_ && chance(0.5);
            board_.set_err_in(err_in_);
        } else if (kind < 65) {
            ++counts_.sensor_changes;
            Channels codes;
            for (uint16_t &code : codes) {
                code = static_cast<uint16_t>(uniform_time(0, 4095));
            }
            board_.set_sensor(codes);
            board_.set_noise(static_cast<uint16_t>(uniform_time(0, 60)), random_());
        } else if (kind < 97) {
            if (!board_.host().busy()) {
                ++counts_.host_reads;
                static constexpr uint32_t kRates[] = {10'000, 100'000, 340'000};
                // Frames of 1 to 24 edges cover hosts that stop early and hosts that clock past
                // the 8 channels. Only the number of bits is checked, as the sensor may change
                // during the read.
                const ReadOptions options{.clock_hz = kRates[uniform_time(0, 2)],
                                          .edges = static_cast<int>(uniform_time(1, 24)),
                                          .pause = uniform_time(us(10), ms(3))};
                board_.host().read(now, options, [this, options](const ReadResult &result) {
                    if (result.bits.size() != static_cast<size_t>(options.edges)) {
                        violate("host frame with " + std::to_string(result.bits.size()) + " bits");
                    }
                });
            }
        } else {
            power_cycle();
        }
    }

    // Declared before `watch_`, whose initializer takes the board: members are built in this
    // order.
    Board board_;
    LoopWatch watch_{board_};
    std::mt19937_64 random_;
    Counts counts_;
    Cycles powered_at_ = 0;
    uint64_t passes_since_power_up_ = 0;
    int last_state_ = KEY_IDLE;
    bool press_planned_ = false;
    bool cycle_planned_ = false;
    bool err_in_ = false;
    uint64_t violations_ = 0;
    std::string first_violation_;
};

TEST(Soak, SeededRandomUseKeepsEveryInvariantAtEveryPass) {
    const Cycles duration = scaled(seconds(24 * 3600), seconds(30 * 60));
    Soak soak(20261215);
    soak.run(duration);

    EXPECT_EQ(soak.violations(), 0u) << soak.first_violation();
    EXPECT_GT(soak.watch().passes_skipped(), 0u) << "the day runs as in boardsim, repeating passes skipped";
    const Counts &c = soak.counts();
    // 3.6e6 ms make an hour, so a full day of 86,400,000 ms prints as 24.00 h.
    std::printf(
        "soak: %.2f h simulated, %llu loop passes, worst gap %.1f ms; %llu presses, %llu saves, %llu ERR_IN "
        "changes, %llu sensor changes, %llu host reads, %llu power cycles\n",
        to_ms(duration) / 3.6e6, static_cast<unsigned long long>(soak.watch().passes()),
        to_ms(soak.watch().worst_gap()), static_cast<unsigned long long>(c.presses),
        static_cast<unsigned long long>(c.saves), static_cast<unsigned long long>(c.error_input_changes),
        static_cast<unsigned long long>(c.sensor_changes), static_cast<unsigned long long>(c.host_reads),
        static_cast<unsigned long long>(c.power_cycles));
    // Without saves, power cycles and host reads the invariants could hold merely because little
    // happened.
    EXPECT_GT(c.saves, 0u) << "the day includes completed calibrations";
    EXPECT_GT(c.power_cycles, 0u);
    EXPECT_GT(c.host_reads, 0u);
}

}  // namespace
