// The values that a --vary gives, the cases of a study in order, and the
// parameter file and names of each case.
#include "engine/parameter_study.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "engine/case_keys.h"
#include "engine/parameter_layout.h"
#include "engine/plate_error.h"
#include "support/test_files.h"

using namespace plate;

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
    } catch (const plate_error& error) {
        EXPECT_EQ(exit_usage, error.status());
        EXPECT_TRUE(plate_test::contains(error.what(), GetParam().says)) << error.what();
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
        refusal{"IntegerList", "interval_count=4,4.5", "'4.5' is read by the solver as 4"},
        refusal{"EmptyListItem", "load=1,,2", "'' is empty"},
        refusal{"BlankInList", "load=1, 2", "holds white space"},
        refusal{"UnreadableListItem", "load=1,2N", "'2N' is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

parameter_values example_values() {
    return parameter_values_of_file(plate_test::example_parameters);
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
    EXPECT_EQ(plate_test::example_parameters,
              case_parameter_file(make_study(example_values(), {"thickness=3"}), 0));
}

TEST(Study, TableNamesArePaddedToTheLargestCaseNumber) {
    const study s = make_study(example_values(), {"load=1:1e20:12:log"});
    EXPECT_EQ("01_load=1.csv", case_table_name(s, 0));
    EXPECT_EQ("12_load=1e+20.csv", case_table_name(s, 11));
}

TEST(Study, RefusesAParameterVariedTwiceAndTooManyCases) {
    EXPECT_THROW(make_study(example_values(), {"load=1,2", "load=3"}), plate_error);
    EXPECT_THROW(make_study(example_values(), {"load=1:2:1000", "thickness=1:2:1001"}), plate_error);
    EXPECT_NO_THROW(make_study(example_values(), {"load=1:2:1000", "thickness=1:2:1000"}));
    EXPECT_THROW(make_study(example_values(), {}), plate_error);
}

}  // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(
    CaseKeys, VaryRefused,
    ::testing::Values(
        refusal{"EdgeRange", "outer_edge=1:2:3", "outer_edge takes words: give a list W1,W2,..."},
        refusal{"UnknownEdge", "inner_edge=free,fixed",
                "the value 'fixed' is no edge support: one of free, simply_supported, clamped, "
                "guided"},
        refusal{"CaseNumberUnreadable", "ring_force=1,2N", "'2N' is not a number"},
        refusal{"UnknownNamesTheCaseKeys", "presure=1,2", "for a case job: inner_edge outer_edge"}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example's plate as a case job: clamped outside, free inside.
parameter_values case_values() {
    return parameter_values_of_file(std::string(plate_test::example_parameters) +
                                    "outer_edge\t-\tclamped\ninner_edge\t-\tfree\n"
                                    "pressure\tN/mm2\t0.1\n");
}

TEST(CaseStudy, VariesEdgeWordsAndCaseNumbersIntoCaseFiles) {
    const study s = make_study(case_values(), {"outer_edge=simply_supported,clamped",
                                               "pressure=0.1:0.3:3"});
    ASSERT_EQ(6u, s.case_count);
    EXPECT_EQ("outer_edge=simply_supported, pressure=0.2", case_label(s, 1));
    EXPECT_EQ("5_outer_edge=clamped_pressure=0.2.csv", case_table_name(s, 4));
    EXPECT_EQ(0.2, s.axes[1].values[1]);
    // An edge's value is its place among the edge words.
    EXPECT_EQ(1.0, s.axes[0].values[0]);
    EXPECT_EQ(2.0, s.axes[0].values[1]);
    const std::string file = case_parameter_file(s, 4);
    EXPECT_TRUE(plate_test::contains(file, "interval_count\t-\t4\ninner_edge\t-\tfree\n"
                                           "outer_edge\t-\tclamped\npressure\tN/mm2\t0.2\n"))
        << file;
    // Each case is the case job that its file describes.
    const plate::case_reading read = plate::read_case_keys(case_parameter_file(s, 0));
    ASSERT_TRUE(read.plate);
    EXPECT_EQ(plate::edge_support::simply_supported, read.plate->outer_edge);
    EXPECT_EQ(0.1, read.plate->pressure);
}

TEST(CaseStudy, AnEdgeVariedMakesTheResidentSolversPlateACaseJob) {
    const study s = make_study(example_values(), {"outer_edge=clamped,guided", "inner_force=0,5"});
    const std::string file = case_parameter_file(s, 3);
    EXPECT_TRUE(plate_test::contains(file, "outer_edge\t-\tguided\ninner_force\tN\t5\n")) << file;
}

TEST(CaseStudy, RefusesCaseKeysWithoutACaseJobAndTheUnusedThreeInOne) {
    const struct {
        parameter_values fixed;
        const char* vary;
        const char* says;
    } cases[] = {
        {example_values(), "pressure=0.1,0.2",
         "--vary pressure: a case key, and the plate gives no inner_edge or outer_edge"},
        {case_values(), "load=1,2",
         "--vary load: a case job (inner_edge or outer_edge given) does not use load_type, "
         "boundary_type or load"},
        {case_values(), "boundary_type=0,1", "--vary boundary_type: a case job"},
    };
    for (const auto& c : cases) {
        try {
            make_study(c.fixed, {c.vary});
            ADD_FAILURE() << c.vary << " was accepted";
        } catch (const plate_error& error) {
            EXPECT_EQ(exit_usage, error.status());
            EXPECT_TRUE(plate_test::contains(error.what(), c.says)) << error.what();
        }
    }
}

}  // namespace
