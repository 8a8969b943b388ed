// The case lines of a parameter file: the plate they describe, read by
// their names after line 10 as the solver's reader splits lines and cells,
// and every reason they describe none.
#include "engine/case_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/choices.h"
#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "support/test_files.h"

using plate::case_reading;
using plate::edge_support;
using plate::read_case_keys;

namespace {

// The worked example's nine lines followed by `lines`.
std::string with_case_lines(const std::string& lines) {
    return plate_test::example_parameters + lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(CaseKeys, ReadEveryKeyByItsNameInAnyOrder) {
    const case_reading read = read_case_keys(with_case_lines(
        "outer_moment\tN\t-2.5\r\n"
        "ring_radius\tmm\t 30 \n"
        "a note\tthat\tnobody reads\n"
        "inner_edge\t-\tguided\n"
        "ring_force\tN\t0x1p-3\n"
        "pressure\tN/mm2\t0.1\n"
        "outer_edge\t-\tsimply_supported\n"
        "inner_force\tN\t1e3\n"
        "outer_force\tN\t0\n"
        "inner_moment\tN\t-0"));  // the last line without its LF
    EXPECT_EQ("", joined(read.problems));
    ASSERT_TRUE(read.plate);
    EXPECT_EQ(edge_support::guided, read.plate->inner_edge);
    EXPECT_EQ(edge_support::simply_supported, read.plate->outer_edge);
    EXPECT_EQ(0.1, read.plate->pressure);
    EXPECT_EQ(1000.0, read.plate->inner_force);
    EXPECT_EQ(0.0, read.plate->outer_force);
    EXPECT_EQ(0.125, read.plate->ring_force);
    EXPECT_EQ(30.0, read.plate->ring_radius);
    EXPECT_EQ(0.0, read.plate->inner_moment);
    EXPECT_TRUE(std::signbit(read.plate->inner_moment));
    EXPECT_EQ(-2.5, read.plate->outer_moment);
}

TEST(CaseKeys, ANumberLeftOutIsZeroAndASolidPlateHasNoInnerEdge) {
    const case_reading read = read_case_keys(with_case_lines("outer_edge\t-\tclamped\n"));
    EXPECT_EQ("", joined(read.problems));
    ASSERT_TRUE(read.plate);
    EXPECT_FALSE(read.plate->inner_edge);
    EXPECT_EQ(edge_support::clamped, read.plate->outer_edge);
    for (const double value : {read.plate->pressure, read.plate->inner_force,
                               read.plate->outer_force, read.plate->ring_force,
                               read.plate->ring_radius, read.plate->inner_moment,
                               read.plate->outer_moment}) {
        EXPECT_EQ(0.0, value);
    }
}

TEST(CaseKeys, AFileWithoutAnEdgeIsTheResidentSolversJobWithNotesAfterLineTen) {
    for (const std::string& file :
         {std::string(plate_test::example_parameters),
          with_case_lines("pressure\tN/mm2\t0.1\nthickness\tmm\t9\nnote\t\tinner_edge\n"),
          // Lines 2 to 10 are the nine, whatever they are named.
          std::string("name\tunit\tvalue\nouter_edge\t-\tclamped\n")}) {
        const case_reading read = read_case_keys(file);
        EXPECT_FALSE(read.plate) << file;
        EXPECT_EQ("", joined(read.problems)) << file;
    }
}

struct case_line_problem {
    const char* name;
    const char* lines;
    const char* fragment;
};

class CaseLineProblem : public ::testing::TestWithParam<case_line_problem> {};

TEST_P(CaseLineProblem, IsSaidOnceNamingItsLine) {
    const case_reading read = read_case_keys(with_case_lines(GetParam().lines));
    ASSERT_TRUE(read.plate);
    ASSERT_EQ(1u, read.problems.size()) << joined(read.problems);
    EXPECT_TRUE(plate_test::contains(read.problems[0], GetParam().fragment)) << read.problems[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseLineProblem,
    ::testing::Values(
        case_line_problem{"RepeatedKey",
                          "outer_edge\t-\tclamped\npressure\t-\t1\npressure\t-\t1\n",
                          "line 13 gives pressure again (first on line 12)"},
        case_line_problem{"RepeatedEdge", "outer_edge\t-\tclamped\nouter_edge\t-\tfree\n",
                          "line 12 gives outer_edge again (first on line 11)"},
        case_line_problem{"UnknownWord", "outer_edge\t-\tfixed\n",
                          "line 11, outer_edge \"fixed\" is no edge support: one of free, "
                          "simply_supported, clamped, guided"},
        case_line_problem{"WordInAnotherCase", "outer_edge\t-\tClamped\n", "no edge support"},
        case_line_problem{"DecimalComma", "outer_edge\t-\tclamped\npressure\t-\t0,1\n",
                          "line 12, pressure \"0,1\": the value is not one finite number"},
        case_line_problem{"UnitInTheCell", "outer_edge\t-\tclamped\ninner_force\t-\t5N\n",
                          "the unit belongs in the second cell"},
        case_line_problem{"Infinite", "outer_edge\t-\tclamped\nring_force\t-\t1e999\n",
                          "line 12, ring_force \"1e999\": the value is not one finite number"},
        case_line_problem{"NotANumber", "outer_edge\t-\tclamped\npressure\t-\tnan\n",
                          "not one finite number"},
        case_line_problem{"EmptyValue", "outer_edge\t-\tclamped\npressure\tN/mm2\n",
                          "line 12, pressure \"\": the value cell is empty"},
        case_line_problem{"OneOfTheNine", "outer_edge\t-\tclamped\nthickness\tmm\t5\n",
                          "line 12 is named \"thickness\", one of the nine parameters, which "
                          "the solver reads from line 6 alone"},
        case_line_problem{"NoOuterEdge", "inner_edge\t-\tclamped\n", "outer_edge is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseKeys, ReadNoLineAfterTheHundredthAndNoBytePastACellsLast) {
    std::string lines = "outer_edge\t-\tclamped\n";
    for (int line = 12; line <= 100; ++line) lines += "note\n";
    const case_reading past = read_case_keys(with_case_lines(lines + "pressure\t-\t7\n"));
    EXPECT_EQ("", joined(past.problems));
    ASSERT_TRUE(past.plate);
    EXPECT_EQ(0.0, past.plate->pressure);
    // Line 100 is still read; an edge only past it makes no case job.
    const case_reading last =
        read_case_keys(with_case_lines(lines.substr(0, lines.size() - 5) + "pressure\t-\t7\n"));
    ASSERT_TRUE(last.plate);
    EXPECT_EQ(7.0, last.plate->pressure);
    // A value cut after its 199th byte is what the reader keeps of it.
    const std::string digits = "1" + std::string(198, '0');
    const case_reading cut = read_case_keys(
        with_case_lines("outer_edge\t-\tclamped\npressure\t-\t" + digits + "99\n"));
    ASSERT_TRUE(cut.plate);
    EXPECT_EQ(1e198, cut.plate->pressure);
}

TEST(CaseKeys, TakeTheWordsOfTheCaseDescription) {
    EXPECT_EQ(plate::choice_names(plate::edge_support_choices(), ", "), plate::edge_words_joined());
    for (const auto& [word, support] : plate::edge_support_choices()) {
        const case_reading read =
            read_case_keys(with_case_lines("outer_edge\t-\t" + word + "\n"));
        ASSERT_TRUE(read.plate) << word;
        EXPECT_EQ(support, read.plate->outer_edge) << word;
        EXPECT_EQ("", plate::value_problem(plate::case_key_fields[0], word)) << word;
    }
}

// A prepared job looks for case keys only where a line follows line 10: a
// last line without its line end, and CR LF line ends, still give the case;
// ten lines and nothing after them give none.
TEST(CaseKeys, APreparedJobFindsItsCaseOnEveryLineAfterTheTenth) {
    const struct {
        const char* name;
        std::string file;
        bool case_job;
    } files[] = {
        {"ten_lines", plate_test::example_parameters, false},
        {"ten_lines_crlf", plate_test::with_crlf_line_ends(plate_test::example_parameters), false},
        {"a_blank_eleventh_line", with_case_lines("\n"), false},
        {"case_lines", with_case_lines("outer_edge\t-\tclamped\ninner_force\tN\t1000\n"), true},
        {"last_line_without_its_end", with_case_lines("outer_edge\t-\tclamped"), true},
        {"case_lines_crlf",
         plate_test::with_crlf_line_ends(with_case_lines("outer_edge\t-\tclamped\n")), true},
    };
    for (const auto& f : files) {
        EXPECT_EQ(f.case_job, plate::prepare_job_file(f.file).parameters.case_job.has_value())
            << f.name;
        EXPECT_EQ(read_case_keys(f.file).plate.has_value(),
                  plate::prepare_job_file(f.file).parameters.case_job.has_value())
            << f.name;
    }
}

TEST(CaseKeys, APreparedJobCarriesItsCaseAndKeepsItsLinesAtAnotherCount) {
    const std::string file =
        with_case_lines("note\t\tkept out\nouter_edge\t-\tclamped\ninner_force\tN\t1000\n");
    const plate::prepared_job job = plate::prepare_job_file(file);
    ASSERT_TRUE(job.parameters.case_job);
    EXPECT_EQ(1000.0, job.parameters.case_job->inner_force);
    EXPECT_FALSE(plate::prepare_job_file(plate_test::example_parameters).parameters.case_job);

    const plate::prepared_job more = plate::with_interval_count(job, 8);
    EXPECT_EQ(8, more.parameters.interval_count);
    EXPECT_TRUE(plate_test::contains(more.parameter_file,
                                     "interval_count\t-\t8\nouter_edge\t-\tclamped\n"
                                     "inner_force\tN\t1000\n"))
        << more.parameter_file;
    EXPECT_EQ(read_case_keys(more.parameter_file).plate->inner_force, 1000.0);
}

}  // namespace
