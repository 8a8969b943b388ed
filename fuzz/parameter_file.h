// Parameter files built from fuzzer bytes: always the ten-line layout of
// "IN_FM.txt" (a heading, then one line per value with the value in its third
// cell), so that nearly every input is a job that integrates, while the nine
// values range over every kind of number the reader turns text into.
#pragma once

#include <cstdint>
#include <string>

#include "byte_source.h"

// How many Runge-Kutta steps a file may ask for. The interval count is always
// chosen so that 10 x count, wrapped to 32 bits as the job wraps it, falls in
// range: a count is a small number, or such a number plus a multiple of
// 429496730 (whose tenfold exceeds 2^32 by 4, so the step count wraps back to
// 10 n + 4 k), or one of a few texts that give no step at all (zero, negative,
// saturated at either end of the 32-bit range, empty).
struct step_setting {
    std::int32_t fewest_intervals;  // n of a plain count, lowest
    std::int32_t most_intervals;    // and highest
    bool nonpositive_counts;        // whether counts that take no step are chosen too
};

// Up to 1006 steps: most jobs take a millisecond or so.
constexpr step_setting quick_jobs{0, 99, true};
// 10^3 to 10^5 steps: tables of 100 to 10 000 rows.
constexpr step_setting long_jobs{100, 10000, false};

// The most steps a file of the setting may ask for.
constexpr std::int32_t most_steps(const step_setting& setting) {
    return setting.most_intervals * 10 + 4 * 4;
}

// A whole parameter file. All-zero bytes give the worked example (load type 0,
// boundary type 0, E 206000, nu 0.3, h 3, load 1000, radii 10 and 50, 4
// intervals).
std::string make_parameter_file(byte_source& source, const step_setting& setting);
