// A study's run: the parameters that --set fixes beside the varied ones, and
// the cases cut into ranges for threads (study/case_ranges.h).
#include "study/study_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "ctl_test_support.h"
#include "engine/parameter_study.h"
#include "engine_names.h"
#include "study/case_ranges.h"
#include "sys/ctl_error.h"

using namespace plate_ctl;

namespace {

// Checks how a study's fixed parameters are assembled and how its cases are shared out. The first
// test passes --set assignments and --vary specifications through fixed_values_from_set and
// make_study to a case's parameter file, then provokes both refusals. The others take a range
// count from case_range_count or set it directly, run for_each_case_range with a callback, and
// inspect what the callback recorded after the call returns.
TEST(Study, SetGivesEveryParameterThatIsNotVaried) {
    const std::vector<std::string> set = {"load_type=0",      "boundary_type=0", "elastic_modulus=206000",
                                          "poisson_ratio=0.3", "load=1000",       "start_radius=10",
                                          "end_radius=50",     "interval_count=4"};
    const parameter_values fixed = fixed_values_from_set(set, {"thickness=3,4"});
    // Case 0 takes the first varied value, thickness=3, which completes the example's parameters.
    EXPECT_EQ(ctl_test::example_parameters,
              case_parameter_file(make_study(fixed, {"thickness=3,4"}), 0));

    std::vector<std::string> with_thickness = set;
    with_thickness.push_back("thickness=3");
    try {
        fixed_values_from_set(with_thickness, {"thickness=3,4"});
        FAIL() << "accepted";
    } catch (const ctl_error& error) {
        EXPECT_TRUE(ctl_test::contains(error.what(), "thickness is given by --set and varied"))
            << error.what();
    }
    // Dropping the last assignment, interval_count, leaves it to be varied below, so thickness is
    // the one parameter given by neither.
    const std::vector<std::string> without_n(set.begin(), set.end() - 1);
    try {
        fixed_values_from_set(without_n, {"interval_count=4,8"});
        FAIL() << "accepted";
    } catch (const ctl_error& error) {
        EXPECT_TRUE(ctl_test::contains(error.what(), "thickness is missing")) << error.what();
    }
}

TEST(CaseRanges, CoverEveryCaseOnceInOrderWithEnoughCasesEach) {
    EXPECT_EQ(1u, case_range_count(0, 8, 256));
    EXPECT_EQ(1u, case_range_count(256, 8, 256));
    // One case over the minimum already gives a second range: the quotient rounds up, is capped by
    // the thread count, and is at least 1 even for no cases or no threads.
    EXPECT_EQ(2u, case_range_count(257, 8, 256));
    EXPECT_EQ(8u, case_range_count(1000000, 8, 256));
    EXPECT_EQ(1u, case_range_count(1000000, 0, 256));
    for (const std::size_t count : {0u, 1u, 999u, 10000u}) {
        const std::size_t ranges = case_range_count(count, 7, 100);
        std::vector<std::pair<std::size_t, std::size_t>> seen(ranges);
        // Ranges may run on different threads, so visits are atomic, while each range writes only
        // its own slot of seen.
        std::vector<std::atomic<int>> visits(count);
        for_each_case_range(count, ranges, [&](std::size_t range, std::size_t first,
                                               std::size_t last) {
            seen[range] = {first, last};
            for (std::size_t c = first; c < last; ++c) ++visits[c];
        });
        for (std::size_t r = 0; r < ranges; ++r) {
            EXPECT_EQ(r == 0 ? 0 : seen[r - 1].second, seen[r].first) << count << " " << r;
        }
        // With no cases there is still one range, so back() is valid and must end at 0.
        EXPECT_EQ(count, seen.back().second);
        for (std::size_t c = 0; c < count; ++c) EXPECT_EQ(1, visits[c].load()) << c;
    }
}

TEST(CaseRanges, AFailureInAnyRangeIsThrownOnceAllHaveEnded) {
    std::atomic<int> ended{0};
    EXPECT_THROW(for_each_case_range(4000, 4,
                                     [&](std::size_t range, std::size_t, std::size_t) {
                                         // Counted before the throw, so that the failing range is
                                         // included in the four.
                                         ++ended;
                                         if (range == 2) throw std::runtime_error("range 2");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(4, ended.load());
}

}  // namespace
