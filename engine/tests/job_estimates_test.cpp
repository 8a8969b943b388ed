// A job's estimates of its rows and of its maxima from one set of shootings,
// several jobs' estimates shot side by side, and a tolerance's searches one
// interval count at a time side by side: every figure, flag and word the
// same as each estimate or search made alone.
#include "engine/job_estimates.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/interval_choice.h"
#include "engine/plate_case.h"
#include "engine/plate_error.h"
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
        {"NaN load", plate_file("0", "1", "0.3", "nan", "10", "50", "2")},
        {"infinite load", plate_file("1", "0", "0.3", "inf", "10", "50", "2")},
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

// The table's jobs, each twice and in two orders, so that every job has other
// neighbours in flight, estimated together for each choice of estimates in
// one batch, and both estimates in batches of a few jobs' rows too (a cap of
// 200 rows, which the longest job passes and is estimated alone).
TEST(JobEstimates, SeveralJobsSideBySideAreEachAlone) {
    std::vector<plate::prepared_job> list;
    for (const estimated_job& j : jobs()) list.push_back(prepared(j));
    for (auto j = jobs().rbegin(); j != jobs().rend(); ++j) list.push_back(prepared(*j));
    std::vector<const plate::prepared_job*> pointers;
    std::vector<plate::error_estimate> rows_alone;
    std::vector<plate::summary_error> maxima_alone;
    for (const plate::prepared_job& job : list) {
        pointers.push_back(&job);
        rows_alone.push_back(plate::estimate_error(job));
        maxima_alone.push_back(plate::estimate_summary_error(job));
    }
    for (const plate::estimate_wants wants :
         {plate::estimate_wants{true, false}, plate::estimate_wants{false, true},
          plate::estimate_wants{true, true}}) {
        for (const std::size_t most_rows : {plate::most_batch_rows, std::size_t{200}}) {
            if (most_rows != plate::most_batch_rows && !(wants.rows && wants.maxima)) continue;
            const std::vector<plate::job_estimate_outcome> together =
                plate::estimate_jobs(pointers.data(), pointers.size(), wants, most_rows);
            ASSERT_EQ(list.size(), together.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string what = std::string(jobs()[i % jobs().size()].name) + " " +
                                         std::to_string(i) + " below " + std::to_string(most_rows);
                EXPECT_FALSE(together[i].failure) << what;
                if (wants.rows)
                    expect_same_rows_estimate(rows_alone[i], together[i].estimates.rows, what);
                if (wants.maxima)
                    expect_same_maxima_estimate(maxima_alone[i], together[i].estimates.maxima,
                                                what);
            }
        }
    }
}

// What choose_interval_count gives a job alone: its choice, or the failure
// it throws with what it leaves as the last count tried.
struct searched_alone {
    plate::interval_choice choice;
    bool failed = false;
    int status = 0;
    std::string message;
};

searched_alone search_alone(const plate::prepared_job& job, double tolerance,
                            const std::string& what) {
    searched_alone out;
    try {
        out.choice = plate::choose_interval_count(job, tolerance, what, &out.choice);
    } catch (const plate::plate_error& e) {
        out.failed = true;
        out.status = e.status();
        out.message = e.what();
    }
    return out;
}

void expect_same_choice(const plate::interval_choice& a, const plate::interval_choice& b,
                        const std::string& what) {
    EXPECT_EQ(a.interval_count, b.interval_count) << what;
    EXPECT_EQ(a.job.parameter_file, b.job.parameter_file) << what;
    EXPECT_EQ(a.job.parameters.interval_count, b.job.parameters.interval_count) << what;
    EXPECT_EQ(bits(a.maxima_error), bits(b.maxima_error)) << what;
    expect_same_rows_estimate(a.estimate, b.estimate, what);
    expect_same_maxima_estimate(a.maxima, b.maxima, what + " maxima");
}

struct searched_job {
    estimated_job job;
    double tolerance;
};

// Searches that meet the tolerance after doubling, and one that cannot meet
// it for each reason that the limit of the solver's intervals does not need
// some fifty million of them for: type 1's shooting, the shooting's
// rounding, the steps' rounding, the small hole's boundary layer, no
// estimate at all (a type that continues the last job, a count that cannot
// be doubled, values that are not finite).
TEST(IntervalSearches, SideBySideAreEachSearchedAlone) {
    const std::vector<searched_job> list = {
        {{"type 0", plate_file("0", "0", "0.3", "1000", "10", "50", "10")}, 1e-6},
        {{"type 1", plate_file("0", "1", "0.3", "1000", "10", "50", "10")}, 1e-6},
        {{"type 2", plate_file("1", "2", "0.3", "0.1", "10", "50", "0")}, 1e-6},
        {{"case job", plate_file("1", "2", "0.3", "0.1", "10", "50", "8"), true}, 1e-6},
        {{"small hole", plate_file("1", "2", "0.3", "0.1", "1e-8", "50", "4")}, 1e-6},
        {{"type 3", plate_file("0", "3", "0.3", "1000", "10", "50", "10")}, 1e-6},
        {{"undoublable", plate_file("0", "0", "0.3", "1000", "10", "50", "200000000")}, 1e-6},
        {{"NaN load", plate_file("0", "1", "0.3", "nan", "10", "50", "2")}, 1e-6},
        {{"type 0 rounding", plate_file("0", "0", "0.3", "1000", "10", "50", "40")}, 1e-15},
        {{"type 2 rounding", plate_file("0", "2", "0.3", "1000", "10", "50", "40")}, 1e-15},
        {{"inward", plate_file("1", "2", "0.33", "0.05", "60", "5", "37")}, 1e-15},
    };
    // The reasons each of them fails for, which the table is to hold.
    const char* const reasons[] = {"Newton iterations alone", "settles no closer",
                                   "rounding outweighs the step", "boundary layer",
                                   "continues the state", "cannot be doubled", "not finite"};
    std::vector<std::string> found;
    for (const double tolerance : {1e-6, 1e-15}) {
        std::vector<plate::prepared_job> searched;
        std::vector<std::string> names;
        for (const searched_job& s : list) {
            if (s.tolerance != tolerance) continue;
            searched.push_back(prepared(s.job));
            names.push_back(s.job.name);
        }
        std::vector<const plate::prepared_job*> pointers;
        for (const plate::prepared_job& job : searched) pointers.push_back(&job);
        std::vector<plate::interval_search_outcome> together =
            plate::choose_interval_counts(pointers.data(), pointers.size(), tolerance, names);
        ASSERT_EQ(searched.size(), together.size());
        for (std::size_t i = 0; i < searched.size(); ++i) {
            const searched_alone alone = search_alone(searched[i], tolerance, names[i]);
            EXPECT_EQ(alone.failed, together[i].failure != nullptr) << names[i];
            expect_same_choice(alone.choice, together[i].choice, names[i]);
            if (!together[i].failure) continue;
            try {
                std::rethrow_exception(together[i].failure);
            } catch (const plate::plate_error& e) {
                EXPECT_EQ(alone.status, e.status()) << names[i];
                EXPECT_EQ(alone.message, e.what()) << names[i];
                found.push_back(e.what());
            }
        }
    }
    for (const char* reason : reasons) {
        bool named = false;
        for (const std::string& message : found) named = named || plate_test::contains(message, reason);
        EXPECT_TRUE(named) << "no search fails for " << reason;
    }
}

}  // namespace
