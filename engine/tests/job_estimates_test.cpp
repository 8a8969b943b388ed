// A job's estimates of its rows and of its maxima from one set of shootings:
// every figure, flag and word the same as each estimate made alone.
#include "engine/job_estimates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/plate_case.h"
#include "support/test_files.h"

using plate_test::bits;

namespace {

struct estimated_job {
    const char* name;
    std::string file;
    bool case_job = false;
};

std::string plate_file(const char* load_type, const char* type, const char* nu, const char* load,
                       const char* start, const char* end, const char* intervals) {
    return plate_test::parameter_file(load_type, type, "206000", nu, "3", load, start, end,
                                      intervals);
}

// Every kind of job an estimate meets: the three edge conditions that shoot
// (type 1 settling slowly), a plate integrated inward, a case job met by
// superposition, jobs with no estimate (a type that continues the last job,
// a count that cannot be doubled), plates whose values are not finite, and
// a table of one interval whose slope is a rounding residue.
const std::vector<estimated_job>& jobs() {
    static const std::vector<estimated_job> list = {
        {"type 0", plate_file("0", "0", "0.3", "1000", "10", "50", "40")},
        {"type 1", plate_file("0", "1", "0.3", "1000", "10", "50", "20")},
        {"type 2", plate_file("1", "2", "0.3", "0.1", "10", "50", "30")},
        {"inward", plate_file("1", "2", "0.33", "0.05", "60", "5", "37")},
        {"case job", plate_file("1", "2", "0.3", "0.1", "10", "50", "24"), true},
        {"type 3", plate_file("0", "3", "0.3", "1000", "10", "50", "10")},
        {"undoublable", plate_file("0", "0", "0.3", "1000", "10", "50", "200000000")},
        {"NaN load", plate_file("0", "1", "0.3", "nan", "10", "50", "10")},
        {"infinite load", plate_file("1", "0", "0.3", "inf", "10", "50", "10")},
        {"one interval", plate_file("0", "0", "0.3", "1000", "10", "50", "1")},
    };
    return list;
}

plate::prepared_job prepared(const estimated_job& j) {
    plate::prepared_job job = plate::prepare_job_file(j.file);
    if (j.case_job) {
        plate::plate_case clamped;
        clamped.inner_edge = plate::edge_support::free;
        clamped.outer_edge = plate::edge_support::clamped;
        clamped.pressure = 0.1;
        job.parameters.case_job = clamped;
    }
    return job;
}

void expect_same_column(const plate::column_error& a, const plate::column_error& b,
                        const std::string& what) {
    EXPECT_EQ(bits(a.estimated), bits(b.estimated)) << what;
    EXPECT_EQ(bits(a.discretisation), bits(b.discretisation)) << what;
    EXPECT_EQ(bits(a.shooting), bits(b.shooting)) << what;
    EXPECT_EQ(bits(a.rounding), bits(b.rounding)) << what;
    EXPECT_EQ(bits(a.largest), bits(b.largest)) << what;
    EXPECT_EQ(a.zero_to_rounding, b.zero_to_rounding) << what;
}

void expect_same_rows_estimate(const plate::error_estimate& a, const plate::error_estimate& b,
                               const std::string& what) {
    EXPECT_EQ(a.available, b.available) << what;
    EXPECT_EQ(a.unavailable, b.unavailable) << what;
    EXPECT_EQ(a.interval_count, b.interval_count) << what;
    expect_same_column(a.w, b.w, what + " w");
    expect_same_column(a.slope, b.slope, what + " slope");
    expect_same_column(a.mr, b.mr, what + " Mr");
    expect_same_column(a.sigma_r, b.sigma_r, what + " sigma_r");
    EXPECT_EQ(a.shooting_iterations, b.shooting_iterations) << what;
    EXPECT_EQ(a.shooting_settled, b.shooting_settled) << what;
    EXPECT_EQ(a.superposition, b.superposition) << what;
}

void expect_same_maxima_estimate(const plate::summary_error& a, const plate::summary_error& b,
                                 const std::string& what) {
    EXPECT_EQ(a.available, b.available) << what;
    EXPECT_EQ(a.unavailable, b.unavailable) << what;
    for (int q = 0; q < plate::summary_quantity_count; ++q) {
        const std::string quantity = what + " " + plate::summary_quantity_names[q];
        EXPECT_EQ(bits(plate::summary_quantity(a.summary, q)),
                  bits(plate::summary_quantity(b.summary, q)))
            << quantity;
        EXPECT_EQ(bits(a.error[static_cast<std::size_t>(q)]),
                  bits(b.error[static_cast<std::size_t>(q)]))
            << quantity;
    }
    EXPECT_EQ(a.summary.non_finite, b.summary.non_finite) << what;
    EXPECT_EQ(a.summary.deep_deflection, b.summary.deep_deflection) << what;
}

// The table does what it says: estimates, and each reason for none.
TEST(JobEstimates, TheJobsHaveEstimatesAndLackThemForEachReason) {
    const std::vector<estimated_job>& list = jobs();
    for (std::size_t i : {0, 1, 2, 3, 4, 9}) {
        EXPECT_TRUE(plate::estimate_rows_and_maxima(prepared(list[i])).maxima.available)
            << list[i].name;
    }
    EXPECT_TRUE(plate::estimate_rows_and_maxima(prepared(list[4])).rows.superposition);
    for (std::size_t i : {5, 6, 7, 8}) {
        EXPECT_FALSE(plate::estimate_rows_and_maxima(prepared(list[i])).rows.available)
            << list[i].name;
    }
}

TEST(JobEstimates, BothFromOneSetOfShootingsAreEachAlone) {
    for (const estimated_job& j : jobs()) {
        const plate::prepared_job job = prepared(j);
        const plate::job_estimates both = plate::estimate_rows_and_maxima(job);
        expect_same_rows_estimate(plate::estimate_error(job), both.rows, j.name);
        expect_same_maxima_estimate(plate::estimate_summary_error(job), both.maxima, j.name);
    }
}

}  // namespace
