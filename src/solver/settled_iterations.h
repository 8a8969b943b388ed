// Newton iterations beyond the job's ten: as many as it takes the value to
// settle, for a controller that wants to know how far ten iterations are from
// where the iteration is going. The job itself never runs these.
#pragma once

#include <vector>

#include "solver/ten_iterations.h"

// The settling iterations one at a time, for a caller that integrates each
// when it can (several cases in flight at once), as ten_iteration_run is the
// job's ten: start_value() is the value the next iteration starts from,
// end_iteration(v) takes the value it ended on, and done() says when the
// outcome is known, by the rule of iterations_until_settled below, which
// runs on it. With most_iterations 0 or less it is done before any iteration.
class settled_iteration_run {
public:
    settled_iteration_run(int most_iterations, bool stop_at_repeat)
        : most_(most_iterations), stop_at_repeat_(stop_at_repeat) {
        if (stop_at_repeat_ && most_ > 0) started_.reserve(static_cast<std::size_t>(most_));
        if (most_ <= 0) finish({0.0, 0, 0});
    }

    bool done() const { return done_; }
    iteration_outcome outcome() const { return outcome_; }
    double start_value() const { return value_; }

    void end_iteration(double next) {
        if (stop_at_repeat_) started_.push_back(value_);
        value_ = next;
        ++count_;
        if (stop_at_repeat_) {
            const int earlier = earlier_start_of(value_, started_.data(), count_);
            if (earlier >= 0) return finish({value_, count_, count_ - earlier});
        }
        if (count_ == most_) finish({value_, most_, 0});
    }

private:
    void finish(const iteration_outcome& outcome) {
        outcome_ = outcome;
        done_ = true;
    }

    int most_;
    bool stop_at_repeat_;
    std::vector<double> started_;  // started_[n]: the value iteration n (from 0) started from
    double value_ = 0.0;
    int count_ = 0;
    bool done_ = false;
    iteration_outcome outcome_{};
};

// Up to `most_iterations` iterations from 0.0, `next(value)` integrating one
// iteration's trials from `value` and returning the updated value. With
// `stop_at_repeat`, the iterations end at the first one whose new value has
// the bits of a value that an earlier iteration started from (the same test as
// the job's, earlier_start_of): from there on the iteration only goes round
// that fixed point or cycle. Returns the last value computed, the number of
// iterations integrated and the length of the cycle found (1 for a fixed
// point; 0 when no value repeated within the limit or `stop_at_repeat` is
// off). With most_iterations 10 and no stop, the value is that of the job's
// ten iterations, bit for bit.
template <class Next>
iteration_outcome iterations_until_settled(Next&& next, int most_iterations, bool stop_at_repeat) {
    settled_iteration_run run(most_iterations, stop_at_repeat);
    while (!run.done()) run.end_iteration(next(run.start_value()));
    return run.outcome();
}
