// The ten Newton iterations of the shooting, and what may be skipped of them.
//
// An iteration's new value is a fixed function of the value it starts from:
// the three trials' start states, type 1's start curvature among them, are
// computed from it, and everything else the trials read is fixed for the job.
// So when iteration k ends on the value that iteration j <= k started from,
// values j..k form a cycle that every later iteration goes round again:
// iteration n >= j starts from value j + (n - j) mod (k + 1 - j), and the
// tenth ends on the one an eleventh would start from. That value is the one
// ten full iterations give, bit for bit, and the trials of the iterations
// after k need not be integrated.
#pragma once

#include <cstdint>
#include <cstring>

// How many of the ten iterations are integrated: up to the first repeated
// value, or all ten whatever they give (what the tests and benchmarks hold
// the other to).
enum class shooting_iterations { until_repeat, all_ten };

// What the iterations came to: the tenth iteration's value, how many
// iterations were integrated to know it (1 to 10) and the length of the
// cycle found (0 when no value repeated).
struct iteration_outcome {
    double value;
    int integrated;
    int period;
};

// The 64 bits of a value. Two values are the same start of an iteration when
// their bits are: +0 and -0 differ.
inline std::uint64_t value_bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The first of the `count` values in `started` with the bits of `value`, or
// -1. A NaN (all exponent bits set, a fraction that is not 0) is never taken
// for an earlier one: which NaN an operation passes on need not be the same
// from one iteration to the next, and a NaN job gains nothing from it.
inline int earlier_start_of(double value, const double started[], int count) {
    const std::uint64_t bits = value_bits(value);
    if ((bits & 0x7fffffffffffffffu) > 0x7ff0000000000000u) return -1;
    for (int n = 0; n < count; ++n) {
        if (value_bits(started[n]) == bits) return n;
    }
    return -1;
}

// The ten iterations one at a time, for a caller that integrates each when
// it can (several cases in flight at once): start_value() is the value the
// next iteration starts from, end_iteration(v) takes the value it ended on,
// and done() says when the outcome is known, by the same rule as
// ten_iterations below, which runs on it.
class ten_iteration_run {
public:
    explicit ten_iteration_run(shooting_iterations iterations) : iterations_(iterations) {}

    bool done() const { return done_; }
    iteration_outcome outcome() const { return outcome_; }
    double start_value() const { return value_; }
    // The iterations integrated so far (0 to 10).
    int integrated() const { return count_; }

    void end_iteration(double next) {
        started_[count_] = value_;  // started_[n]: the value iteration n (from 0) started from
        value_ = next;
        ++count_;
        if (iterations_ == shooting_iterations::until_repeat) {
            const int earlier = earlier_start_of(value_, started_, count_);
            if (earlier >= 0) {
                const int period = count_ - earlier;
                finish({started_[earlier + (10 - earlier) % period], count_, period});
                return;
            }
        }
        if (count_ == 10) finish({value_, 10, 0});
    }

private:
    void finish(const iteration_outcome& outcome) {
        outcome_ = outcome;
        done_ = true;
    }

    shooting_iterations iterations_;
    double started_[10] = {};
    double value_ = 0.0;
    int count_ = 0;
    bool done_ = false;
    iteration_outcome outcome_{};
};

// Ten iterations from 0.0, `next(value)` integrating one iteration's trials
// from `value` and returning the updated value.
template <class Next>
iteration_outcome ten_iterations(Next&& next, shooting_iterations iterations) {
    ten_iteration_run run(iterations);
    while (!run.done()) run.end_iteration(next(run.start_value()));
    return run.outcome();
}
