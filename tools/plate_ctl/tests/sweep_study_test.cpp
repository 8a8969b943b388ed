// The values that a --vary gives, the cases of a study in order, the
// parameter file and names of each case, and the cases cut into ranges for
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "study/case_ranges.h"
#include "sys/ctl_error.h"
#include "ctl_test_support.h"
#include "engine/parameter_layout.h"
#include "study/study_run.h"
#include "engine/parameter_study.h"
#include "engine_names.h"

using namespace plate_ctl;

namespace {

struct vary_case {
    const char* name;
    const char* vary;
    std::vector<std::string> texts;  // as written into the parameter file
    bool logarithmic;
};

void PrintTo(const vary_case& c, std::ostream* out) { *out << c.vary; }

class VaryValues : public ::testing::TestWithParam<vary_case> {};

TEST_P(VaryValues, GivesTheseValueTexts) {
    const study_axis axis = parse_vary(GetParam().vary);
    EXPECT_EQ(GetParam().texts, axis.texts);
    EXPECT_EQ(GetParam().logarithmic, axis.logarithmic);
    // Each value is the double that the solver reads from its text.
    ASSERT_EQ(axis.texts.size(), axis.values.size());
    for (std::size_t i = 0; i < axis.texts.size(); ++i) {
        const double read = parameter_fields[axis.field].integer
                                ? static_cast<double>(std::stoll(axis.texts[i]))
                                : std::strtod(axis.texts[i].c_str(), nullptr);
        EXPECT_EQ(0, std::memcmp(&read, &axis.values[i], sizeof read)) << axis.texts[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Varies, VaryValues,
    ::testing::Values(
        vary_case{"BothEndsIncluded", "thickness=1:6:6", {"1", "2", "3", "4", "5", "6"}, false},
        vary_case{"FallingRange", "end_radius=50:40:3", {"50", "45", "40"}, false},
        // ((3 - k) 0.1 + k 0.4) / 3 misses 0.2 by an ulp; the values are those
        // a user would type.
        vary_case{"DecimalSteps", "poisson_ratio=0.1:0.4:4", {"0.1", "0.2", "0.3", "0.4"}, false},
        vary_case{"OneValue", "load=5:5:1", {"5"}, false},
        vary_case{"Geometric", "load=1:1000:4:log", {"1", "10", "100", "1000"}, true},
        vary_case{"GeometricFraction", "thickness=0.5:2:3:log", {"0.5", "1", "2"}, true},
        vary_case{"ListAsWritten", "elastic_modulus=2.06e5,70000,+1.1e5", {"2.06e5", "70000", "+1.1e5"},
                  false},
        vary_case{"ListOfOne", "boundary_type=2", {"2"}, false},
        vary_case{"WholeRange", "interval_count=10:40:4", {"10", "20", "30", "40"}, false},
        vary_case{"TypesInRange", "boundary_type=0:2:3", {"0", "1", "2"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct refusal {
    const char* name;
    const char* vary;
    const char* says;
};

void PrintTo(const refusal& r, std::ostream* out) { *out << r.vary; }

class VaryRefused : public ::testing::TestWithParam<refusal> {};

TEST_P(VaryRefused, IsAUsageErrorThatSaysWhy) {
    try {
        parse_vary(GetParam().vary);
        FAIL() << "accepted";
    } catch (const ctl_error& error) {
        EXPECT_EQ(exit_usage, error.status());
        EXPECT_TRUE(ctl_test::contains(error.what(), GetParam().says)) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Varies, VaryRefused,
    ::testing::Values(
        refusal{"NoEquals", "thickness", "not of the form NAME=VALUES"},
        refusal{"UnknownName", "height=1:2:3", "unknown parameter 'height'"},
        refusal{"TwoParts", "thickness=1:2", "START:STOP:COUNT"},
        refusal{"NotLog", "thickness=1:2:3:lin", "START:STOP:COUNT"},
        refusal{"BadStart", "thickness=a:2:3", "START 'a'"},
        refusal{"InfiniteStop", "thickness=1:1e999:3", "STOP '1e999'"},
        refusal{"ZeroCount", "thickness=1:2:0", "COUNT '0'"},
        refusal{"FractionalCount", "thickness=1:2:2.5", "COUNT '2.5'"},
        refusal{"OneValueTwoEnds", "thickness=1:2:1", "cannot include both"},
        refusal{"LogThroughZero", "load=0:100:3:log", "above 0"},
        refusal{"LogOfNegatives", "load=-1:-100:3:log", "above 0"},
        refusal{"HalfAnInterval", "interval_count=1:2:3", "whole numbers, and value 2 would be 1.5"},
        refusal{"IntegerList", "interval_count=4,4.5", "'4.5' is not a whole number"},
        refusal{"EmptyListItem", "load=1,,2", "'' is empty"},
        refusal{"BlankInList", "load=1, 2", "holds white space"},
        refusal{"UnreadableListItem", "load=1,2N", "'2N' is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

parameter_values example_values() {
    return parameter_values_of_file(ctl_test::example_parameters);
}

TEST(Study, TheFirstVaryVariesSlowest) {
    const study s = make_study(example_values(), {"thickness=1,2", "boundary_type=0,1,2"});
    ASSERT_EQ(6u, s.case_count);
    const char* const labels[] = {"thickness=1, boundary_type=0", "thickness=1, boundary_type=1",
                                  "thickness=1, boundary_type=2", "thickness=2, boundary_type=0",
                                  "thickness=2, boundary_type=1", "thickness=2, boundary_type=2"};
    for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(labels[c], case_label(s, c));
    EXPECT_EQ("6_thickness=2_boundary_type=2.csv", case_table_name(s, 5));
}

TEST(Study, ACaseIsTheFileThatSolveSetLaysOut) {
    const study s = make_study(example_values(), {"thickness=2.5,3", "load=10:20:2"});
    parameter_values values = example_values();
    values[4] = "2.5";
    values[5] = "20";
    EXPECT_EQ(lay_out_parameter_file(values), case_parameter_file(s, 1));
    // The worked example itself is one of the cases.
    EXPECT_EQ(ctl_test::example_parameters,
              case_parameter_file(make_study(example_values(), {"thickness=3"}), 0));
}

TEST(Study, TableNamesArePaddedToTheLargestCaseNumber) {
    const study s = make_study(example_values(), {"load=1:1e20:12:log"});
    EXPECT_EQ("01_load=1.csv", case_table_name(s, 0));
    EXPECT_EQ("12_load=1e+20.csv", case_table_name(s, 11));
}

TEST(Study, RefusesAParameterVariedTwiceAndTooManyCases) {
    EXPECT_THROW(make_study(example_values(), {"load=1,2", "load=3"}), ctl_error);
    EXPECT_THROW(make_study(example_values(), {"load=1:2:1000", "thickness=1:2:1001"}), ctl_error);
    EXPECT_NO_THROW(make_study(example_values(), {"load=1:2:1000", "thickness=1:2:1000"}));
    EXPECT_THROW(make_study(example_values(), {}), ctl_error);
}

TEST(Study, SetGivesEveryParameterThatIsNotVaried) {
    const std::vector<std::string> set = {"load_type=0",      "boundary_type=0", "elastic_modulus=206000",
                                          "poisson_ratio=0.3", "load=1000",       "start_radius=10",
                                          "end_radius=50",     "interval_count=4"};
    const parameter_values fixed = fixed_values_from_set(set, {"thickness=3,4"});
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
    EXPECT_EQ(2u, case_range_count(257, 8, 256));
    EXPECT_EQ(8u, case_range_count(1000000, 8, 256));
    EXPECT_EQ(1u, case_range_count(1000000, 0, 256));
    for (const std::size_t count : {0u, 1u, 999u, 10000u}) {
        const std::size_t ranges = case_range_count(count, 7, 100);
        std::vector<std::pair<std::size_t, std::size_t>> seen(ranges);
        std::vector<std::atomic<int>> visits(count);
        for_each_case_range(count, ranges, [&](std::size_t range, std::size_t first,
                                               std::size_t last) {
            seen[range] = {first, last};
            for (std::size_t c = first; c < last; ++c) ++visits[c];
        });
        for (std::size_t r = 0; r < ranges; ++r) {
            EXPECT_EQ(r == 0 ? 0 : seen[r - 1].second, seen[r].first) << count << " " << r;
        }
        EXPECT_EQ(count, seen.back().second);
        for (std::size_t c = 0; c < count; ++c) EXPECT_EQ(1, visits[c].load()) << c;
    }
}

TEST(CaseRanges, AFailureInAnyRangeIsThrownOnceAllHaveEnded) {
    std::atomic<int> ended{0};
    EXPECT_THROW(for_each_case_range(4000, 4,
                                     [&](std::size_t range, std::size_t, std::size_t) {
                                         ++ended;
                                         if (range == 2) throw std::runtime_error("range 2");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(4, ended.load());
}

}  // namespace
