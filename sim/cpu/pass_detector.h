// Finds the firmware polling in a loop that only an event can end, so that a
// front end can skip the loop's repetitions up to that event in one step.
//
// A front end feeds the detector what its firmware does between two events:
// the accesses (or platform calls) as records, and the places where a pass
// may begin as boundaries. When the records since a boundary come back to
// that boundary's key, the stretch between is a candidate pass; the
// front end's state there becomes the anchor (PassState keeps it). Arriving
// at the same key one candidate pass later with nothing moved (no event,
// exception or other disturbance: the front end's marks; no port change) and
// with the front end's state equal to the anchor's, the pass leads from that
// state back to itself with the same accesses and answers: it repeats until
// something outside it changes, so the detector reports it (`at_boundary`
// returns its length) and the front end charges as many repetitions as end
// before its next event without running them.
//
// Only the state compare proves a repetition: equal records are the cheap
// filter that decides when to compare. A pass that changes memory (a counter
// in a static or on the stack) without an access comes back to its key with
// another state and is never skipped.
//
// After a skip the next event is less than a pass away: the detector stays
// idle until the marks move. Having skipped a pass of some length, it takes
// the state at once at the first boundary after a disturbance (the pass is
// taken up wherever the interrupt left it), so one pass proves it again.
#pragma once
#include <cstdint>
#include <vector>

#include "mcu/sim_time.h"

namespace vboard {

// The front end's side: its firmware's state where a pass may begin.
class PassState {
public:
    // Keeps the state as it is now: the anchor's.
    virtual void keep_state() = 0;
    // The state now is the one kept last.
    virtual bool state_is_kept() const = 0;
    // The earliest time a repetition may reach: the next event, or the
    // board's next look. Asked only when a pass is taken up after a disturbance.
    virtual Cycles skip_bound() const = 0;

protected:
    ~PassState() = default;
};

class PassDetector {
public:
    // An access or platform call of a pass, or the key of a boundary. What
    // the fields hold is the front end's to say; two are equal when all are.
    struct Record {
        uint32_t kind = 0;
        uint32_t address = 0;
        uint32_t value = 0;
        uint32_t place = 0;
        bool operator==(const Record &) const = default;
    };
    // Counts of what a pass must not contain (events, exceptions, returns to
    // the board...): each only grows, so an equal sum means none moved.
    using Marks = uint64_t;
    // Where the firmware is when a boundary or record is fed.
    struct Now {
        Marks marks = 0;
        uint64_t port_changes = 0;  // the pins' changes so far: a skipped pass changes none
        Cycles time = 0;
        uint64_t work = 0;  // what a skipped pass must still be counted by (calls, instructions)
    };
    // A pass found to repeat: its cycles and work. Empty (`cycles == 0`) when none.
    struct Repeat {
        Cycles cycles = 0;
        uint64_t work = 0;
        explicit operator bool() const { return cycles != 0; }
    };
    static constexpr uint32_t kNoPlace = 0xFFFFFFFFu;

    // `max_pass` records at most per pass. `keep_at_first_repeat`: take the
    // state as soon as a boundary's key comes back (cheap states), else only
    // once a whole candidate pass has repeated its records (costly ones).
    PassDetector(PassState &state, uint32_t max_pass, bool keep_at_first_repeat);

    // A disturbance: nothing fed so far belongs to a repeating pass.
    void forget() {
        started_ = false;
        length_ = 0;
        period_ = 0;
        kept_ = false;
        idle_ = false;
    }
    // A fresh run of the firmware (power-up): forgets the pass skipped last too.
    void reset() {
        forget();
        known_period_ = 0;
        known_cycles_ = 0;
    }

    // Nothing can be skipped before the marks move: the front end may stop feeding.
    bool idle(Marks marks) const { return idle_ && marks == base_; }
    // A boundary is worth feeding only where the pass under test began.
    bool started() const { return started_; }
    uint32_t watched_place() const { return started_ ? first_key_.place : kNoPlace; }

    // A place where a pass may begin, before its first record, with `key`
    // naming it. `state_here`: the front end's state may be kept and compared
    // here (false where a pass is only known to begin somewhere before).
    Repeat at_boundary(const Record &key, const Now &now, bool state_here);
    // A record, once it happened.
    void record(const Record &record, Marks marks) {
        if (!started_ || idle_) {
            return;
        }
        if (marks != base_ || length_ == log_.size()) {
            forget();
            return;
        }
        if (period_ != 0 && length_ >= period_ && !(record == log_[length_ - period_])) {
            drop_candidate();
        }
        log_[length_++] = record;
    }

    // Records per pass of the pass skipped last (0: none yet, or it ended).
    uint32_t pass_records() const { return known_period_; }
    // How many whole repetitions of a `pass`-cycle pass starting at `now`
    // end before `bound`.
    static uint64_t passes_before(Cycles now, Cycles pass, Cycles bound) {
        return pass == 0 || bound <= now ? 0 : (bound - 1 - now) / pass;
    }

private:
    // Not that period after all: keep looking, and forget the pass skipped
    // last (the firmware has moved on to another).
    void drop_candidate() {
        period_ = 0;
        kept_ = false;
        known_period_ = 0;
    }
    void anchor(const Now &now);
    void take_up_known_pass(const Now &now);

    PassState &state_;
    uint32_t max_pass_;
    bool keep_at_first_repeat_;
    std::vector<Record> log_;  // the records since the pass under test began
    bool started_ = false;
    bool idle_ = false;
    bool kept_ = false;  // the state at the anchor is kept
    Record first_key_;
    uint32_t length_ = 0;
    uint32_t period_ = 0;     // records of the candidate pass (0: none yet)
    uint32_t anchor_at_ = 0;  // records before the anchor
    Marks base_ = 0;
    Cycles anchor_time_ = 0;
    uint64_t anchor_work_ = 0;
    uint64_t anchor_port_changes_ = 0;
    uint32_t known_period_ = 0;  // records of the pass skipped last
    Cycles known_cycles_ = 0;
};

}  // namespace vboard
