// What a study says of its cases: the messages grouped with their cases, the
// refusal or the warnings in a face's words, and the counts, warnings and
// failure of the cases done.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/parameter_check.h"
#include "engine/parameter_study.h"
#include "engine/plate_error.h"
#include "engine/study_checks.h"
#include "support/test_files.h"

using namespace plate;

namespace {

const study_words ctl{"--force", "--tolerance ", ", and the chart leaves them out"};
const study_words python{"force=True", "tolerance=", ""};

study example_study(const std::vector<std::string>& varies) {
    return make_study(parameter_values_of_file(plate_test::example_parameters), varies);
}

// The message of the usage error that `refuse` throws, or "" when it throws none.
template <typename Refusal>
std::string refusal_of(const Refusal& refuse) {
    try {
        refuse();
    } catch (const plate_error& error) {
        EXPECT_EQ(exit_usage, error.status());
        return error.what();
    }
    return "";
}

TEST(CasesWords, NameOneCaseByItsValuesSeveralByNumberAndAllAsEveryCase) {
    const study s = example_study({"thickness=1:12:12"});
    EXPECT_EQ("case 3 (thickness=3)", cases_words(s, {2}));
    EXPECT_EQ("cases 1, 4, 7", cases_words(s, {0, 3, 6}));
    EXPECT_EQ("cases 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more",
              cases_words(s, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ("every case", cases_words(s, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // A study of one case names it.
    EXPECT_EQ("case 1 (thickness=2)", cases_words(example_study({"thickness=2"}), {0}));
}

TEST(GroupedMessages, KeepTheFirstOrderAndCountEachCaseOnce) {
    const study s = example_study({"thickness=1:60:60"});
    grouped_messages first, later;
    first.add("a", 0);
    first.add("b", 0);
    first.add("a", 1);
    later.add("b", 5);
    later.add("c", 5);
    later.add("b", 6);
    later.add("a", 6);
    first.append(later);
    EXPECT_EQ(4u, first.affected_cases());
    EXPECT_EQ((std::vector<std::string>{"cases 1, 2, 7: a", "cases 1, 6, 7: b",
                                        "case 6 (thickness=6): c"}),
              first.line_list(s));
    EXPECT_EQ("\n  cases 1, 2, 7: a\n  cases 1, 6, 7: b\n  case 6 (thickness=6): c",
              first.lines(s, "\n  "));

    grouped_messages many;
    for (std::size_t c = 0; c < 60; ++c) many.add("message " + std::to_string(c), c);
    const std::vector<std::string> lines = many.line_list(s);
    ASSERT_EQ(grouped_messages::most_listed + 1, lines.size());
    EXPECT_EQ("... and 10 more messages", lines.back());
}

TEST(CaseChecks, RangesAppendedInOrderAreTheCasesCheckedInTurn) {
    const study s = example_study({"thickness=0,1,-1,2,0", "poisson_ratio=0.3,0.6"});
    case_checks whole;
    check_case_range(s, 0, s.case_count, unit_system::n_mm, whole);
    case_checks ranges;
    for (std::size_t first = 0; first < s.case_count; first += 3) {
        case_checks range;
        check_case_range(s, first, std::min(first + 3, s.case_count), unit_system::n_mm, range);
        ranges.append(range);
    }
    EXPECT_EQ(whole.problems.line_list(s), ranges.problems.line_list(s));
    EXPECT_EQ(whole.warnings.line_list(s), ranges.warnings.line_list(s));
    EXPECT_EQ(whole.problems.affected_cases(), ranges.problems.affected_cases());
    EXPECT_EQ(6u, whole.problems.affected_cases());  // the thicknesses 0 and -1
    EXPECT_FALSE(whole.warnings.empty());            // of the Poisson ratio 0.6
    EXPECT_TRUE(whole.unsolvable.empty());
}

TEST(CaseChecks, ProblemsAreRefusedInTheFacesWordsOrForcedIntoOneWarning) {
    const study s = example_study({"thickness=0,1,-1"});
    case_checks checks;
    check_case_range(s, 0, s.case_count, unit_system::n_mm, checks);
    const std::string listed = checks.problems.lines(s, "\n  ");
    EXPECT_EQ("sweep: 2 of 3 cases have parameters that would spoil the job (--force computes "
              "them all the same):" + listed,
              refusal_of([&] { refuse_or_warn_of_cases(s, checks, false, ctl); }));
    EXPECT_EQ("sweep: 2 of 3 cases have parameters that would spoil the job (force=True "
              "computes them all the same):" + listed,
              refusal_of([&] { refuse_or_warn_of_cases(s, checks, false, python); }));
    const std::vector<std::string> forced = refuse_or_warn_of_cases(s, checks, true, python);
    ASSERT_FALSE(forced.empty());
    EXPECT_EQ("force=True: 2 of 3 cases are computed despite these problems:" + listed,
              forced.front());
    EXPECT_EQ(checks.warnings.line_list(s),
              std::vector<std::string>(forced.begin() + 1, forced.end()));
}

TEST(CaseChecks, ACaseThatCannotBeSolvedIsRefusedEvenWhenForced) {
    std::vector<std::string> set = {"elastic_modulus=206000", "poisson_ratio=0.3",
                                    "thickness=3",            "start_radius=10",
                                    "end_radius=50",          "interval_count=4",
                                    "inner_edge=free",        "pressure=0.1",
                                    "outer_edge=free"};
    const study s = make_study(values_from_assignments(set), {"outer_edge=free,clamped"});
    case_checks checks;
    check_case_range(s, 0, s.case_count, unit_system::n_mm, checks);
    ASSERT_FALSE(checks.unsolvable.empty());
    for (const bool force : {false, true}) {
        EXPECT_EQ("sweep: 1 of 2 cases describe a case that cannot be solved as given (--force "
                  "does not change that):" + checks.unsolvable.lines(s, "\n  ") +
                      checks.problems.lines(s, "\n  "),
                  refusal_of([&] { refuse_or_warn_of_cases(s, checks, force, ctl); }));
    }
}

TEST(CaseCounts, CountTheCasesDoneAndWarnOfDeepDeflectionsAndStresses) {
    const study s = example_study({"thickness=1,2,3,4"});
    std::vector<case_summary> summaries(4);
    for (case_summary& summary : summaries) {
        summary.max_abs_sigma_r = 100;
        summary.max_abs_sigma_t = 50;
    }
    summaries[0].deep_deflection = 1;
    summaries[1].deep_deflection = 1;
    summaries[1].non_finite = non_finite_w;
    summaries[2].tolerance_not_met = 1;
    summaries[2].max_abs_sigma_t = 150;
    summaries[3].max_abs_sigma_t = 200;

    const study_case_counts all = count_cases(s, summaries, {}, unit_system::n_mm);
    EXPECT_EQ(4u, all.finished);
    EXPECT_EQ(1u, all.non_finite);
    EXPECT_EQ(1u, all.tolerance_not_met);
    ASSERT_EQ(2u, all.warnings.size());
    EXPECT_EQ("in 2 of 4 cases the largest deflection is above half the thickness: beyond what "
              "thin-plate theory describes",
              all.warnings[0]);
    EXPECT_EQ("in 2 of 4 cases the tangential or an equivalent stress is more than 10 % above "
              "the largest |sigma_r|; most so at thickness=4: " +
                  stresses_beyond_radial(summaries[3], "N/mm^2"),
              all.warnings[1]);

    // Only the cases done count.
    const study_case_counts done =
        count_cases(s, summaries, {true, false, true, false}, unit_system::n_mm);
    EXPECT_EQ(2u, done.finished);
    EXPECT_EQ(0u, done.non_finite);
    EXPECT_EQ(1u, done.tolerance_not_met);
    ASSERT_EQ(2u, done.warnings.size());
    EXPECT_EQ(0u, done.warnings[0].rfind("in 1 of 2 cases the largest deflection", 0));
    EXPECT_TRUE(plate_test::contains(done.warnings[1], "most so at thickness=3: "));
}

TEST(CaseCounts, AStudyFailsOnCasesNotFiniteFirstThenOnATolerance) {
    const study s = example_study({"thickness=1,2,3"});
    study_case_counts counts;
    EXPECT_EQ("", study_failure(s, counts, 1e-7, ctl));
    counts.tolerance_not_met = 2;
    EXPECT_EQ("sweep: 2 of 3 cases could not meet --tolerance 1e-07; the summary holds their "
              "values at the interval count the search reached, their status says "
              "tolerance-not-met and that count",
              study_failure(s, counts, 1e-7, ctl));
    EXPECT_TRUE(plate_test::contains(study_failure(s, counts, 1e-7, python),
                                     "could not meet tolerance=1e-07;"));
    counts.non_finite = 1;
    EXPECT_EQ("sweep: 1 of 3 cases hold values that are not finite; their status column names "
              "the quantities, and the chart leaves them out",
              study_failure(s, counts, 1e-7, ctl));
    EXPECT_EQ("sweep: 1 of 3 cases hold values that are not finite; their status column names "
              "the quantities",
              study_failure(s, counts, 1e-7, python));
}

}  // namespace
