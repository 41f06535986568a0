// The pass detector on synthetic streams: a firmware that polls through a
// fixed list of calls, one boundary before each (as the host build's calls
// are), with a state the test owns. A repetition is reported only where the
// state, the records, the marks and the port all came back; after one it
// stays idle until the marks move, then proves the pass again in one.
#include "cpu/pass_detector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vboard::Cycles;
using vboard::PassDetector;
using Record = PassDetector::Record;

constexpr Cycles kCallCycles = 10;

// The firmware's state as the front end would keep it: one number.
class FakeState : public vboard::PassState {
public:
    void keep_state() override {
        kept = memory;
        ++keeps;
    }
    bool state_is_kept() const override { return kept == memory; }
    Cycles skip_bound() const override { return bound; }

    uint64_t memory = 0;
    uint64_t kept = ~0ull;
    int keeps = 0;
    Cycles bound = vboard::kNever;
};

// A poll loop: reads a port register and writes an LED, `calls` calls a pass.
std::vector<Record> poll_pass(uint32_t calls) {
    std::vector<Record> pass;
    for (uint32_t i = 0; i < calls; ++i) {
        pass.push_back({i % 2 == 0 ? 1u : 2u, 0x400A0000u + 4 * i, i, 0});
    }
    return pass;
}

class Stream {
public:
    explicit Stream(bool keep_at_first_repeat, uint32_t max_pass = 16)
        : detector(state, max_pass, keep_at_first_repeat) {}

    // Runs one call: its boundary, then its record. Returns the repetition found there.
    PassDetector::Repeat call(const Record &record) {
        const Record key{record.kind, record.address, record.kind == 1 ? 0u : record.value, record.place};
        PassDetector::Repeat repeat;
        if (!detector.idle(marks)) {
            repeat = detector.at_boundary(key, {marks, port_changes, time, work}, true);
            if (!repeat) {
                detector.record(record, marks);
            }
        }
        time += kCallCycles;
        ++work;
        return repeat;
    }
    // Runs whole passes (each changing the state by `step`) until a
    // repetition is reported: the pass it was reported in (1-based), or 0.
    int passes_until_repeat(const std::vector<Record> &pass, int passes, uint64_t step = 0) {
        for (int n = 1; n <= passes; ++n) {
            for (const Record &record : pass) {
                if (const PassDetector::Repeat repeat = call(record)) {
                    found = repeat;
                    return n;
                }
            }
            state.memory += step;
        }
        return 0;
    }

    FakeState state;
    PassDetector detector;
    PassDetector::Marks marks = 0;
    uint64_t port_changes = 0;
    Cycles time = 0;
    uint64_t work = 0;
    PassDetector::Repeat found;
};

struct FirstRepeat {
    const char *name;
    bool keep_at_first_repeat;
    uint32_t calls;
    int reported_in_pass;  // the pass whose first boundary reports the repetition
};

class DetectorFindsAPass : public ::testing::TestWithParam<FirstRepeat> {};

// A pass is proven by keeping the state at one boundary and finding it again
// one pass later: the eager detector keeps it as soon as the first key comes
// back, the other once a whole pass has repeated its records.
TEST_P(DetectorFindsAPass, AtTheBoundaryOnePassAfterTheStateWasKept) {
    const FirstRepeat &c = GetParam();
    Stream stream(c.keep_at_first_repeat);
    const std::vector<Record> pass = poll_pass(c.calls);
    EXPECT_EQ(stream.passes_until_repeat(pass, 10), c.reported_in_pass);
    EXPECT_EQ(stream.found.cycles, c.calls * kCallCycles);
    EXPECT_EQ(stream.found.work, c.calls);
    EXPECT_EQ(stream.detector.pass_records(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Policies, DetectorFindsAPass,
                         ::testing::Values(FirstRepeat{"eager_one_call", true, 1, 3},
                                           FirstRepeat{"eager_six_calls", true, 6, 3},
                                           FirstRepeat{"after_records_six_calls", false, 6, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Refuted {
    const char *name;
    void (*disturb)(Stream &stream, int pass);  // run after each pass
};

// Everything that makes a pass not repeat its predecessor must keep it from
// being reported, however often its calls come back the same.
class DetectorRefutes : public ::testing::TestWithParam<Refuted> {};

TEST_P(DetectorRefutes, APassThatDoesNotComeBackToItsState) {
    for (const bool eager : {true, false}) {
        Stream stream(eager);
        const std::vector<Record> pass = poll_pass(4);
        for (int n = 1; n <= 20; ++n) {
            for (const Record &record : pass) {
                ASSERT_FALSE(stream.call(record)) << "pass " << n << (eager ? " (eager)" : "");
            }
            GetParam().disturb(stream, n);
        }
        EXPECT_EQ(stream.detector.pass_records(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Disturbances, DetectorRefutes,
                         ::testing::Values(Refuted{"a_counter_in_memory", [](Stream &s, int) { ++s.state.memory; }},
                                           Refuted{"an_event_every_pass", [](Stream &s, int) { ++s.marks; }},
                                           Refuted{"a_pin_toggled_and_back",
                                                   [](Stream &s, int) { s.port_changes += 2; }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DetectorRefutes, APassWhoseReadsAnswerDifferently) {
    for (const bool eager : {true, false}) {
        Stream stream(eager);
        std::vector<Record> pass = poll_pass(4);
        for (uint32_t n = 1; n <= 20; ++n) {
            pass[0].value = n;  // the port read answers something new each time
            EXPECT_EQ(stream.passes_until_repeat(pass, 1), 0) << "pass " << n;
        }
    }
}

TEST(DetectorRefutes, APassLongerThanItsLimit) {
    Stream stream(true, 8);
    EXPECT_EQ(stream.passes_until_repeat(poll_pass(9), 20), 0);
    Stream fits(true, 8);
    EXPECT_EQ(fits.passes_until_repeat(poll_pass(8), 20), 3);
}

// After a repetition the next event is less than a pass away: nothing is
// kept or compared until the marks move. Then the pass is taken up wherever
// the event left it (here two calls into it) and proven by one pass.
TEST(DetectorAfterARepeat, StaysIdleUntilAnEventThenProvesThePassInOne) {
    Stream stream(true);
    const std::vector<Record> pass = poll_pass(5);
    ASSERT_EQ(stream.passes_until_repeat(pass, 10), 3);
    const int keeps = stream.state.keeps;
    for (int n = 0; n < 3; ++n) {
        for (const Record &record : pass) {
            EXPECT_FALSE(stream.call(record));
        }
    }
    EXPECT_EQ(stream.state.keeps, keeps) << "kept a state while idle";
    EXPECT_TRUE(stream.detector.idle(stream.marks));

    ++stream.marks;  // an interrupt
    int calls = 0;
    PassDetector::Repeat repeat;
    for (int n = 0; n < 3 && !repeat; ++n) {
        for (size_t i = n == 0 ? 2 : 0; i < pass.size() && !repeat; ++i) {
            repeat = stream.call(pass[i]);
            ++calls;
        }
    }
    EXPECT_EQ(calls, 6) << "the kept state is proven at the first boundary one pass later";
    EXPECT_EQ(repeat.cycles, 5 * kCallCycles);
}

TEST(DetectorAfterARepeat, WaitsForTheNextEventWhenItIsTooCloseForASkip) {
    Stream stream(true);
    const std::vector<Record> pass = poll_pass(5);
    ASSERT_EQ(stream.passes_until_repeat(pass, 10), 3);
    const int keeps = stream.state.keeps;
    ++stream.marks;
    stream.state.bound = stream.time + 2 * 5 * kCallCycles - 1;  // two passes do not fit
    EXPECT_EQ(stream.passes_until_repeat(pass, 5), 0);
    EXPECT_EQ(stream.state.keeps, keeps);
    EXPECT_TRUE(stream.detector.idle(stream.marks));
}

// The firmware moved on: a pass other than the one skipped last, found anew.
TEST(DetectorAfterARepeat, FindsAnotherPassWhenTheFirmwareMovedOn) {
    Stream stream(true);
    ASSERT_EQ(stream.passes_until_repeat(poll_pass(5), 10), 3);
    ++stream.marks;
    std::vector<Record> other = poll_pass(3);
    for (Record &record : other) {
        record.address += 0x100;
    }
    // Taken up with the old length, refuted, then found anew (here as two of
    // its passes, the first length whose key comes back after the refusal).
    EXPECT_NE(stream.passes_until_repeat(other, 10), 0);
    EXPECT_EQ(stream.detector.pass_records() % 3, 0u);
    EXPECT_EQ(stream.found.cycles, stream.detector.pass_records() * kCallCycles);
}

struct Skippable {
    Cycles now;
    Cycles pass;
    Cycles bound;
    uint64_t passes;
};

TEST(PassesBefore, CountsTheWholePassesThatEndBeforeTheBound) {
    for (const Skippable &c : {Skippable{100, 10, 200, 9}, Skippable{100, 10, 201, 10}, Skippable{100, 10, 110, 0},
                               Skippable{100, 10, 111, 1}, Skippable{100, 10, 100, 0}, Skippable{100, 10, 50, 0},
                               Skippable{100, 0, 200, 0}}) {
        EXPECT_EQ(PassDetector::passes_before(c.now, c.pass, c.bound), c.passes)
            << "now " << c.now << " pass " << c.pass << " bound " << c.bound;
    }
}

}  // namespace
