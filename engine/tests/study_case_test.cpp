// One case of a study: the job of its parameter file and its summary over
// the whole plate, the estimate columns, a tolerance's interval count, and a
// case that cannot meet its tolerance computed at the count the search
// reached.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/error_estimate.h"
#include "engine/interval_choice.h"
#include "engine/parameter_study.h"
#include "engine/plate_error.h"
#include "engine/study_case.h"
#include "support/test_files.h"

using namespace plate;

namespace {

study example_study(const std::vector<std::string>& varies) {
    return make_study(parameter_values_of_file(plate_test::example_parameters), varies);
}

// Two summaries hold the same bits in every column and the same facts.
void expect_same(const case_summary& expected, const case_summary& got) {
    for (int q = 0; q < summary_quantity_with_estimates_count; ++q) {
        EXPECT_EQ(plate_test::bits(summary_quantity(expected, q)),
                  plate_test::bits(summary_quantity(got, q)))
            << summary_quantity_names[q];
    }
    EXPECT_EQ(expected.non_finite, got.non_finite);
    EXPECT_EQ(expected.deep_deflection, got.deep_deflection);
    EXPECT_EQ(expected.small_hole, got.small_hole);
    EXPECT_EQ(expected.interval_count_chosen, got.interval_count_chosen);
    EXPECT_EQ(expected.tolerance_not_met, got.tolerance_not_met);
}

TEST(StudyCase, IsTheSummaryOfItsParameterFileSolvedOverTheWholePlate) {
    const study s = example_study({"thickness=2,3", "boundary_type=0,1,2"});
    for (std::size_t c = 0; c < s.case_count; ++c) {
        const computed_case computed = compute_study_case(s, c, {}, false);
        summarized_job expected = solve_and_summarize(prepare_job_file(case_parameter_file(s, c)));
        expected.summary.interval_count_chosen = 4;
        expect_same(expected.summary, computed.summary);
        EXPECT_TRUE(computed.tolerance_not_met.empty());
        EXPECT_TRUE(computed.job.rows.empty());
        EXPECT_EQ(4, computed.job.parameters.interval_count);
        // The rows when asked for, and the same summary.
        const computed_case kept = compute_study_case(s, c, {}, true);
        EXPECT_EQ(expected.job.rows.size(), kept.job.rows.size());
        EXPECT_EQ(expected.job.table, kept.job.table);
        expect_same(computed.summary, kept.summary);
    }
}

// Cases computed together, several in flight at once (compute_study_cases),
// are each case computed alone, bit for bit, handed over in their order: a
// study whose cases end their shootings at different iterations (types 0, 1
// and 2, and 3 that does not shoot), take different step counts (none at
// all among them) and hold NaN and infinite values (zero thickness). A NaN
// plate's estimate settles for its whole thousand iterations, which the
// aarch64 emulator computes slowly: the longest count is 20.
TEST(StudyCases, AreEachCaseComputedAlone) {
    const study s =
        example_study({"boundary_type=0,1,2,3", "interval_count=0,5,20", "thickness=0,3"});
    for (const bool keep_rows : {false, true}) {
        for (const case_accuracy& accuracy : {case_accuracy{}, case_accuracy{true, 0}}) {
            for (const std::size_t first : {std::size_t{0}, std::size_t{7}}) {
                std::size_t next = first;
                compute_study_cases(s, first, s.case_count, accuracy, keep_rows,
                                    [&](study_case_outcome& outcome) {
                    ASSERT_EQ(next, outcome.case_index);
                    ASSERT_FALSE(outcome.failure);
                    const computed_case alone =
                        compute_study_case(s, next, accuracy, keep_rows);
                    expect_same(alone.summary, outcome.computed.summary);
                    EXPECT_EQ(alone.job.table, outcome.computed.job.table) << next;
                    ASSERT_EQ(alone.job.rows.size(), outcome.computed.job.rows.size()) << next;
                    for (std::size_t r = 0; r < alone.job.rows.size(); ++r) {
                        EXPECT_EQ(plate_test::bits(alone.job.rows[r].deflection),
                                  plate_test::bits(outcome.computed.job.rows[r].deflection));
                        EXPECT_EQ(plate_test::bits(alone.job.rows[r].von_mises),
                                  plate_test::bits(outcome.computed.job.rows[r].von_mises));
                    }
                    ++next;
                });
                EXPECT_EQ(s.case_count, next);
            }
        }
    }
}

// With a tolerance as well, over more cases than a group (sixteen) and with
// cases that cannot meet it (boundary type 1's shooting leaves more than
// 1e-7): each case's count, estimate, status and summary are its own alone.
TEST(StudyCases, WithAToleranceAreEachCaseComputedAlone) {
    const study s = example_study({"boundary_type=0,1,2", "thickness=1:3:6"});
    ASSERT_GT(s.case_count, 16u);
    const case_accuracy accuracy{false, 1e-7};
    std::size_t next = 0;
    std::size_t not_met = 0;
    compute_study_cases(s, 0, s.case_count, accuracy, false, [&](study_case_outcome& outcome) {
        ASSERT_EQ(next, outcome.case_index);
        ASSERT_FALSE(outcome.failure);
        const computed_case alone = compute_study_case(s, next, accuracy, false);
        expect_same(alone.summary, outcome.computed.summary);
        EXPECT_EQ(alone.tolerance_not_met, outcome.computed.tolerance_not_met) << next;
        if (!alone.tolerance_not_met.empty()) ++not_met;
        ++next;
    });
    EXPECT_EQ(s.case_count, next);
    EXPECT_EQ(s.case_count / 3, not_met);
}

TEST(StudyCase, CarriesTheEstimateWhenAsked) {
    const study s = example_study({"thickness=2,3"});
    const computed_case computed = compute_study_case(s, 1, {true, 0}, false);
    const error_estimate estimate = estimate_error(prepare_job_file(case_parameter_file(s, 1)));
    ASSERT_TRUE(estimate.available);
    EXPECT_EQ(estimate.w.estimated, computed.summary.est_err_w);
    EXPECT_EQ(estimate.mr.estimated, computed.summary.est_err_mr);
    EXPECT_EQ(estimate.sigma_r.estimated, computed.summary.est_err_sigma_r);
    EXPECT_EQ(0.0, compute_study_case(s, 1, {}, false).summary.est_err_w);
}

TEST(StudyCase, ATolerancePicksTheIntervalCountThatMeetsIt) {
    const study s = example_study({"boundary_type=0,2"});
    for (std::size_t c = 0; c < s.case_count; ++c) {
        const prepared_job job = prepare_job_file(case_parameter_file(s, c));
        const interval_choice choice = choose_interval_count(job, 1e-7, case_label(s, c));
        const computed_case computed = compute_study_case(s, c, {true, 1e-7}, false);
        EXPECT_TRUE(computed.tolerance_not_met.empty());
        EXPECT_EQ(0u, computed.summary.tolerance_not_met);
        EXPECT_EQ(choice.interval_count, computed.summary.interval_count_chosen);
        summarized_job expected = solve_and_summarize(choice.job, false);
        expected.summary.interval_count_chosen = choice.interval_count;
        expected.summary.est_err_w = choice.estimate.w.estimated;
        expected.summary.est_err_mr = choice.estimate.mr.estimated;
        expected.summary.est_err_sigma_r = choice.estimate.sigma_r.estimated;
        expect_same(expected.summary, computed.summary);
    }
}

TEST(StudyCase, ATolerancesCaseThatCannotMeetItIsComputedWhereTheSearchStopped) {
    // Boundary type 1's shooting alone leaves more than 1e-7.
    const study s = example_study({"boundary_type=1"});
    const prepared_job job = prepare_job_file(case_parameter_file(s, 0));
    interval_choice reached;
    std::string why;
    try {
        choose_interval_count(job, 1e-7, case_label(s, 0), &reached);
    } catch (const plate_error& error) {
        why = error.what();
    }
    ASSERT_FALSE(why.empty());
    const computed_case computed = compute_study_case(s, 0, {false, 1e-7}, false);
    EXPECT_EQ(why, computed.tolerance_not_met);
    EXPECT_EQ(0u, computed.tolerance_not_met.rfind("boundary_type=1: --tolerance 1e-07 cannot be met", 0))
        << computed.tolerance_not_met;
    EXPECT_EQ(1u, computed.summary.tolerance_not_met);
    EXPECT_EQ(reached.interval_count, computed.summary.interval_count_chosen);
    EXPECT_EQ("tolerance-not-met N=" + std::to_string(reached.interval_count),
              summary_status(computed.summary));
    summarized_job expected = solve_and_summarize(reached.job, false);
    expected.summary.interval_count_chosen = reached.interval_count;
    expected.summary.tolerance_not_met = 1;
    expect_same(expected.summary, computed.summary);
}

TEST(StudyCase, ASmallHeldHoleIsFlagged) {
    const study s = example_study({"start_radius=0.1,10"});
    EXPECT_EQ(1u, compute_study_case(s, 0, {}, false).summary.small_hole);
    EXPECT_EQ(0u, compute_study_case(s, 1, {}, false).summary.small_hole);
    job_parameters held;
    held.boundary_type = 0;
    held.start_radius = 0.1;
    held.end_radius = 50;
    EXPECT_TRUE(holds_small_hole(held));
    held.boundary_type = 3;
    EXPECT_FALSE(holds_small_hole(held));
}

}  // namespace
