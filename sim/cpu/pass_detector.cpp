#include "cpu/pass_detector.h"

#include <algorithm>

namespace vboard {

PassDetector::PassDetector(PassState &state, uint32_t max_pass, bool keep_at_first_repeat)
    : state_(state), max_pass_(max_pass), keep_at_first_repeat_(keep_at_first_repeat), log_(2 * size_t{max_pass}) {}

PassDetector::Repeat PassDetector::at_boundary(const Record &key, const Now &now, bool state_here) {
    if (now.marks != base_) {
        forget();
        base_ = now.marks;
    }
    if (idle_) {
        return {};
    }
    if (!started_) {
        started_ = true;
        first_key_ = key;
        if (state_here && known_period_ != 0) {
            take_up_known_pass(now);
        }
        return {};
    }
    if (!state_here) {
        return {};
    }
    if (period_ == 0) {
        // The key comes back: the records in between may be a pass.
        if (key == first_key_ && length_ != 0 && length_ <= max_pass_) {
            period_ = length_;
            anchor_at_ = length_;
            if (keep_at_first_repeat_) {
                anchor(now);
            }
        }
        return {};
    }
    if (length_ != anchor_at_ + period_) {
        return {};
    }
    if (!(key == first_key_)) {
        drop_candidate();
        return {};
    }
    if (kept_ && now.port_changes == anchor_port_changes_ && state_.state_is_kept()) {
        const Repeat repeat{now.time - anchor_time_, now.work - anchor_work_};
        known_period_ = period_;
        known_cycles_ = repeat.cycles;
        forget();
        idle_ = true;  // the next event is less than a pass away
        return repeat;
    }
    // Not back at the anchor's state (or none kept yet): the pass just run
    // becomes the candidate.
    std::copy(log_.begin() + anchor_at_, log_.begin() + length_, log_.begin());
    length_ = period_;
    anchor_at_ = period_;
    anchor(now);
    return {};
}

// The first boundary since a disturbance, in a loop that repeated with this
// period before it: the state is taken here at once, so one pass from here
// proves the repetition again; unless the next event is too close for a pass
// to be skipped after that one (a host's clock edges).
void PassDetector::take_up_known_pass(const Now &now) {
    if (state_.skip_bound() < now.time + 2 * known_cycles_) {
        idle_ = true;
        return;
    }
    period_ = known_period_;
    anchor_at_ = 0;
    anchor(now);
}

void PassDetector::anchor(const Now &now) {
    anchor_time_ = now.time;
    anchor_work_ = now.work;
    anchor_port_changes_ = now.port_changes;
    state_.keep_state();
    kept_ = true;
}

}  // namespace vboard
