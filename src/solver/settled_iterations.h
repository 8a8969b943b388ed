// Newton iterations beyond the job's ten: as many as it takes the value to
// settle, for a controller that wants to know how far ten iterations are from
// where the iteration is going. The job itself never runs these.
#pragma once

#include <vector>

#include "solver/ten_iterations.h"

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
    std::vector<double> started;
    if (stop_at_repeat && most_iterations > 0) started.reserve(static_cast<std::size_t>(most_iterations));
    double value = 0.0;
    for (int iteration = 0; iteration < most_iterations; ++iteration) {
        if (stop_at_repeat) started.push_back(value);
        value = next(value);
        if (!stop_at_repeat) continue;
        const int earlier = earlier_start_of(value, started.data(), iteration + 1);
        if (earlier >= 0) return {value, iteration + 1, iteration + 1 - earlier};
    }
    return {value, most_iterations > 0 ? most_iterations : 0, 0};
}
