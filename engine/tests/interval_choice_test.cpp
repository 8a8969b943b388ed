// The interval count that --tolerance chooses: a small hole's boundary layer
// is where the search starts, and "rounding" is said only where rounding is
// what stops the error from falling.
#include "engine/interval_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/plate_error.h"
#include "engine/solve_job.h"
#include "support/test_files.h"

namespace {

std::string plate_file(const char* start, const char* end, const char* intervals) {
    return plate_test::parameter_file("1", "2", "206000", "0.3", "3", "0.1", start, end,
                                      intervals);
}

// A nearly solid plate: a hole of 0.01 in a plate of 50, clamped at the hole.
// Doubling from N = 10 the error does not fall at first (the steps are far
// longer than the hole); the search starts where the small-hole warning says
// the layer is resolved, r1 / r0 = 5000 intervals, and meets the tolerance.
TEST(IntervalChoice, ASmallHoleStartsTheSearchWhereItsBoundaryLayerIsResolved) {
    const plate::prepared_job job = plate::prepare_job_file(plate_file("0.01", "50", "10"));
    const plate::interval_choice choice = plate::choose_interval_count(job, 1e-6);
    EXPECT_GE(choice.interval_count, 5000);
    EXPECT_LE(choice.interval_count, 20000);
    EXPECT_LE(plate::largest_relative_error(choice.estimate), 1e-6);
}

// A tolerance below what the rounding of the steps leaves is refused as
// rounding's doing (a case job, which has no shooting to stop it first).
TEST(IntervalChoice, ATolerancePastRoundingSaysThatRoundingStopsIt) {
    plate::prepared_job job = plate::prepare_job_file(plate_file("10", "50", "40"));
    plate::plate_case clamped;
    clamped.inner_edge = plate::edge_support::free;
    clamped.outer_edge = plate::edge_support::clamped;
    clamped.pressure = 0.1;
    job.parameters.case_job = clamped;
    try {
        plate::choose_interval_count(job, 1e-15);
        ADD_FAILURE() << "a tolerance of 1e-15 was met";
    } catch (const plate::plate_error& e) {
        EXPECT_EQ(plate::exit_failed, e.status());
        EXPECT_NE(std::string(e.what()).find("rounding outweighs the step"), std::string::npos)
            << e.what();
    }
}

}  // namespace
