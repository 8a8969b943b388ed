// Laying out "IN_FM.txt" from NAME=VALUE assignments, and refusing what the
// solver would read as some other value.
#include "engine/parameter_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include <string>
#include <vector>

#include "engine/plate_error.h"
#include "support/test_files.h"

using plate::plate_error;
using plate::parameter_fields;
using plate::value_problem;
using plate::values_from_assignments;

namespace {

// Finds the row by comparing whole names, front to back, and returns a reference into
// parameter_fields rather than a copy. A name that matches no row throws, so a misspelt parameter
// in a case table fails its test instead of checking the wrong field.
const plate::parameter_field& field_named(const std::string& name) {
    for (const auto& field : parameter_fields) {
        if (name == field.name) return field;
    }
    throw std::logic_error("no parameter " + name);
}

// One text tried on one parameter. The parameter decides which rules apply: thickness stands for
// the reals and interval_count for most of the integers, so the same text can pass for one and
// fail for the other.
struct value_case {
    const char* parameter;
    const char* text;
    bool accepted;
};

class ValueCheck : public ::testing::TestWithParam<value_case> {};

// An empty string from value_problem means the text is accepted; anything else is the complaint.
// The wording of the complaint is left open here and checked through the fragments of
// BadAssignments.
TEST_P(ValueCheck, AcceptsExactlyTheNumbersTheSolverReadsWhole) {
    const value_case& c = GetParam();
    const std::string problem = value_problem(field_named(c.parameter), c.text);
    if (c.accepted) {
        EXPECT_EQ("", problem) << c.parameter << "='" << c.text << "'";
    } else {
        EXPECT_NE("", problem) << c.parameter << "='" << c.text << "' was accepted";
    }
}

// The form of the text is tested, not its range: -0.3 passes as a thickness here although the
// range of thickness excludes even 0. Overflow and underflow differ: 1e400 is too large for a
// double and is refused, while 1e-400 is too small for one and is accepted. Blanks, tabs, CR and
// LF at either end are refused, as is text left over after a number, such as 3mm.
INSTANTIATE_TEST_SUITE_P(
    Reals, ValueCheck,
    ::testing::Values(value_case{"thickness", "3", true}, value_case{"thickness", "0.3", true},
                      value_case{"thickness", "-0.3", true}, value_case{"thickness", "+3", true},
                      value_case{"thickness", "2.06e5", true},
                      value_case{"thickness", "1E-3", true}, value_case{"thickness", ".5", true},
                      value_case{"thickness", "5.", true}, value_case{"thickness", "0x1p-2", true},
                      value_case{"thickness", "-0", true}, value_case{"thickness", "1e-400", true},
                      value_case{"thickness", "1.7976931348623157e308", true},
                      value_case{"thickness", "", false}, value_case{"thickness", " 3", false},
                      value_case{"thickness", "3 ", false}, value_case{"thickness", "\t3", false},
                      value_case{"thickness", "3\n", false}, value_case{"thickness", "3\r", false},
                      value_case{"thickness", "abc", false}, value_case{"thickness", "3mm", false},
                      value_case{"thickness", "0,3", false}, value_case{"thickness", "inf", false},
                      value_case{"thickness", "-infinity", false},
                      value_case{"thickness", "nan", false},
                      value_case{"thickness", "1e400", false}, value_case{"thickness", "1e", false},
                      value_case{"thickness", "--3", false},
                      value_case{"thickness", "3..", false}));

// The limits are those of a 32-bit signed integer: 2147483647 and -2147483648 pass, and one step
// beyond either is refused. Only plain decimal digits with an optional sign count, so 4.0 and 2e1
// fail although their values are whole, and 0x10 fails although the reals take hexadecimal. A sign
// alone is no number.
INSTANTIATE_TEST_SUITE_P(
    Integers, ValueCheck,
    ::testing::Values(
        value_case{"interval_count", "4", true}, value_case{"interval_count", "0", true},
        value_case{"load_type", "-1", true}, value_case{"boundary_type", "+2", true},
        value_case{"interval_count", "007", true}, value_case{"interval_count", "2147483647", true},
        value_case{"interval_count", "-2147483648", true},
        value_case{"interval_count", "2147483648", false},
        value_case{"interval_count", "-2147483649", false},
        value_case{"interval_count", "99999999999999999999", false},
        value_case{"interval_count", "4.5", false}, value_case{"interval_count", "4.0", false},
        value_case{"interval_count", "2e1", false}, value_case{"interval_count", "0x10", false},
        value_case{"interval_count", "", false}, value_case{"interval_count", "+", false},
        value_case{"interval_count", "-", false}, value_case{"interval_count", " 4", false},
        value_case{"interval_count", "4 ", false}, value_case{"interval_count", "four", false}));

using plate_test::example_assignments;

// The shared worked example is the shipped examples/IN_FM.txt (worked_example_test).
TEST(LayOut, TheWorkedExampleComesOutAsTheShippedFile) {
    const auto values = values_from_assignments(example_assignments());
    EXPECT_EQ(plate_test::example_parameters, plate::lay_out_parameter_file(values));
}

TEST(LayOut, OrderOfAssignmentsDoesNotMatterAndTextIsKeptAsTyped) {
    // interval_count is given first and must come out last. The spellings are ones that reading
    // and printing again would change: 0x14 would turn into 20, 3.000 into 3, and +10 would lose
    // its sign.
    const auto values =
        values_from_assignments({"interval_count=+10", "end_radius=5e1", "start_radius=0x14",
                                 "load=1.0e3", "thickness=3.000", "poisson_ratio=.3",
                                 "elastic_modulus=2.06E5", "boundary_type=2", "load_type=0"});
    EXPECT_EQ(
        "name\tunit\tvalue\n"
        "load_type\t-\t0\n"
        "boundary_type\t-\t2\n"
        "elastic_modulus\tN/mm2\t2.06E5\n"
        "poisson_ratio\t-\t.3\n"
        "thickness\tmm\t3.000\n"
        "load\tN\t1.0e3\n"
        "start_radius\tmm\t0x14\n"
        "end_radius\tmm\t5e1\n"
        "interval_count\t-\t+10\n",
        plate::lay_out_parameter_file(values));
}

// The unit column of load is not fixed: it follows the value of load_type, N for 0 and N/mm2 for
// 1, while the text of the load itself stays as given.
TEST(LayOut, LoadTypeOneMakesTheLoadAPressure) {
    auto assignments = example_assignments();
    // Relies on load_type being the first of the example assignments. At any other position this
    // would drop a different parameter and give load_type twice, which values_from_assignments
    // refuses.
    assignments[0] = "load_type=1";
    const std::string file =
        plate::lay_out_parameter_file(values_from_assignments(assignments));
    // The LF in front ties the match to the start of a line, and the one at the end makes sure
    // that the value is exactly 1000 and not just begins with it.
    EXPECT_NE(std::string::npos, file.find("\nload\tN/mm2\t1000\n")) << file;
}

// A list that must be refused, with pieces of the message expected for it. The name also becomes
// the end of the test's name, so within one instantiation it must be unique and hold only letters,
// digits and underscores.
struct assignment_case {
    const char* name;
    std::vector<std::string> assignments;
    std::vector<std::string> fragments;  // each must appear in the message
};

// Test names in listings come from the case name, not the bytes of the case.
void PrintTo(const assignment_case& c, std::ostream* out) { *out << c.name; }

class BadAssignments : public ::testing::TestWithParam<assignment_case> {};

// Each fragment is looked up separately in one message, so a list with several faults must report
// them together rather than stop at the first. The order of the fragments and any further text in
// the message do not matter.
TEST_P(BadAssignments, AreAUsageErrorNamingEachProblem) {
    try {
        values_from_assignments(GetParam().assignments);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test.
        // An exception of another type than plate_error passes the handler below and is reported
        // by the test framework as a failure.
        FAIL() << "accepted";
    } catch (const plate_error& error) {
        EXPECT_EQ(plate::exit_usage, error.status());
        for (const std::string& fragment : GetParam().fragments) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(fragment))
                << "'" << fragment << "' not in: " << error.what();
        }
    }
}

// Copies the example with one assignment exchanged in place, or left out when the second argument
// is empty. If no assignment has the given name, the copy is unchanged.
std::vector<std::string> example_with(const std::string& replaced, const std::string& by) {
    std::vector<std::string> out;
    for (const std::string& a : example_assignments()) {
        // With position 0, rfind can match only at the start, which makes this a prefix test. The
        // equals sign is part of the prefix because load alone would also match load_type=0 and
        // exchange both.
        if (a.rfind(replaced + "=", 0) == 0) {
            if (!by.empty()) out.push_back(by);
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// The list is taken by value, so the caller's list stays as it was. The addition goes to the end,
// which lets a case give a name for the second time.
std::vector<std::string> plus(std::vector<std::string> list, const std::string& more) {
    list.push_back(more);
    return list;
}

// A wrong name can cause two problems: LOAD is unknown, and load is then missing as well. A
// repeated name is an error rather than the last one winning. In the last case load_type=x is
// refused for its value and still counts as given, so the later load_type=1 is reported as a
// repeat and load_type is not reported as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAssignments,
    ::testing::Values(
        assignment_case{"none", {}, {"load_type is missing", "interval_count is missing"}},
        assignment_case{
            "one_missing", example_with("poisson_ratio", ""), {"poisson_ratio is missing"}},
        assignment_case{"unknown_name",
                        plus(example_assignments(), "colour=3"),
                        {"unknown parameter 'colour'"}},
        assignment_case{"name_in_other_case",
                        example_with("load", "LOAD=1000"),
                        {"unknown parameter 'LOAD'", "load is missing"}},
        assignment_case{"given_twice",
                        plus(example_assignments(), "load=2000"),
                        {"load is given more than once"}},
        assignment_case{"no_equals_sign",
                        plus(example_with("thickness", ""), "thickness"),
                        {"'thickness' is not of the form NAME=VALUE"}},
        assignment_case{"not_a_number",
                        example_with("thickness", "thickness=3mm"),
                        {"thickness='3mm'", "not a number"}},
        assignment_case{"not_finite", example_with("load", "load=inf"), {"load='inf'", "finite"}},
        assignment_case{"real_for_integer",
                        example_with("interval_count", "interval_count=4.5"),
                        {"interval_count='4.5'", "whole number"}},
        assignment_case{
            "empty_value", example_with("end_radius", "end_radius="), {"end_radius=''", "empty"}},
        assignment_case{"every_problem_at_once",
                        {"load_type=x", "colour=1", "load_type=1", "thickness=3"},
                        {"load_type='x'", "colour", "load_type is given more than once",
                         "boundary_type is missing"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(ParameterTable, NamesEachParameterAtTheLineTheLayoutWritesItOn) {
    plate::parameter_values values;
    // Gives the nine parameters a text and leaves the entries for the case keys alone. The line
    // count checked below expects no lines for those.
    for (std::size_t i = 0; i < plate::parameter_count; ++i) values[i] = "1";
    const std::string file = plate::lay_out_parameter_file(values);
    std::vector<std::string> lines;
    // Collects the text before each LF. Anything after the last LF is dropped, so a final line
    // that lacked its LF would show up as a wrong count.
    for (std::size_t start = 0, end; (end = file.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(file.substr(start, end - start));
    }
    ASSERT_EQ(plate::parameter_count + 1, lines.size());
    for (std::size_t i = 0; i < plate::parameter_count; ++i) {
        const auto& field = parameter_fields[i];
        ASSERT_GE(field.line, 2);
        // The tab closes the name, so that a line for load_type cannot pass as the line for load.
        EXPECT_EQ(0u, lines[static_cast<std::size_t>(field.line) - 1].rfind(
                          std::string(field.name) + "\t", 0))
            << field.name;
    }
}

TEST(ParameterTable, JoinsTheNamesAsMessagesListThem) {
    EXPECT_EQ(
        "load_type boundary_type elastic_modulus poisson_ratio thickness load start_radius "
        "end_radius interval_count",
        plate::parameter_names_joined());
}

// Whether an end belongs to its range differs by parameter: load_type includes 0 and 1, while
// poisson_ratio excludes both -1 and 1. Where 0 is excluded, as for elastic_modulus, even 1e-300
// is inside. Adding 1.0 to largest_interval_count is done in double, so the value just past the
// end cannot overflow an integer.
TEST(ParameterTable, RangesHoldTheirEndsAsDeclaredAndNeverANaN) {
    using plate::parameter::index;
    namespace p = plate::parameter;
    const struct {
        index parameter;
        double value;
        bool within;
    } cases[] = {
        {p::load_type, 0, true},           {p::load_type, 1, true},
        {p::load_type, 2, false},          {p::load_type, -1, false},
        {p::boundary_type, 3, true},       {p::boundary_type, 4, false},
        {p::elastic_modulus, 0, false},    {p::elastic_modulus, 1e-300, true},
        {p::poisson_ratio, -1, false},     {p::poisson_ratio, 1, false},
        {p::poisson_ratio, -0.999, true},  {p::thickness, 0, false},
        {p::load, -1e300, true},           {p::load, 0, true},
        {p::start_radius, 0, false},       {p::end_radius, 1e-9, true},
        {p::interval_count, 0, false},     {p::interval_count, 1, true},
        {p::interval_count, plate::largest_interval_count, true},
        {p::interval_count, plate::largest_interval_count + 1.0, false},
    };
    for (const auto& c : cases) {
        const auto& field = parameter_fields[c.parameter];
        EXPECT_EQ(c.within, plate::within(field.range, c.value)) << field.name << " " << c.value;
        // Comparisons with NaN are false, so a range test written as "not below and not above"
        // would let it through. This holds the test to being inside both ends.
        EXPECT_FALSE(plate::within(field.range, std::nan(""))) << field.name;
    }
}

}  // namespace

namespace {

// The plate of a case job, every one of the nine but the three it does
// without.
std::vector<std::string> case_assignments(std::vector<std::string> keys) {
    // The six that a case job still needs. The three left out are load_type, boundary_type and
    // load; a test that wants them passes them in keys.
    std::vector<std::string> all = {"elastic_modulus=206000", "poisson_ratio=0.3",
                                    "thickness=3",           "start_radius=10",
                                    "end_radius=50",         "interval_count=4"};
    // Appended as they are, without removing repeats, which the case that gives outer_edge twice
    // depends on.
    all.insert(all.end(), keys.begin(), keys.end());
    return all;
}

TEST(CaseLayOut, ACaseJobWritesZerosForTheUnusedThreeAndItsKeysAfterLineTen) {
    // The keys are shuffled on purpose of the order check: outer_moment comes first here and must
    // be written last. Their numbers keep their spelling too, such as +7 and .5.
    const auto values = values_from_assignments(case_assignments(
        {"outer_moment=-2.5", "pressure=0.1", "inner_edge=free", "outer_edge=clamped",
         "ring_radius=30", "ring_force=1e3", "inner_force=+7", "outer_force=0",
         "inner_moment=.5"}));
    // outer_force was given as 0 and has a line of its own: what counts for a case key is whether
    // it was given, not whether its value is zero. The filled-in load_type of 0 also gives the
    // filled-in load the unit N.
    EXPECT_EQ(
        "name\tunit\tvalue\n"
        "load_type\t-\t0\n"
        "boundary_type\t-\t0\n"
        "elastic_modulus\tN/mm2\t206000\n"
        "poisson_ratio\t-\t0.3\n"
        "thickness\tmm\t3\n"
        "load\tN\t0\n"
        "start_radius\tmm\t10\n"
        "end_radius\tmm\t50\n"
        "interval_count\t-\t4\n"
        "inner_edge\t-\tfree\n"
        "outer_edge\t-\tclamped\n"
        "pressure\tN/mm2\t0.1\n"
        "inner_force\tN\t+7\n"
        "outer_force\tN\t0\n"
        "ring_force\tN\t1e3\n"
        "ring_radius\tmm\t30\n"
        "inner_moment\tN\t.5\n"
        "outer_moment\tN\t-2.5\n",
        plate::lay_out_parameter_file(values));
}

TEST(CaseLayOut, KeysLeftOutAreNotWrittenAndTheThreeMayStillBeGiven) {
    const std::string file = plate::lay_out_parameter_file(values_from_assignments(
        case_assignments({"load_type=1", "outer_edge=simply_supported", "load=5"})));
    // A given load_type replaces the zero and still selects the unit of load, so 5 is written in
    // N/mm2. boundary_type was not given and falls back to 0, each of the three being filled in
    // separately.
    EXPECT_TRUE(plate_test::contains(file, "load_type\t-\t1\n")) << file;
    EXPECT_TRUE(plate_test::contains(file, "load\tN/mm2\t5\n")) << file;
    EXPECT_TRUE(plate_test::contains(file, "boundary_type\t-\t0\n")) << file;
    // The first outer_edge must begin exactly one line's length before the end of the file, which
    // proves that it is the last line and that no key left out was written after it.
    EXPECT_EQ(file.size() - std::string("outer_edge\t-\tsimply_supported\n").size(),
              file.find("outer_edge\t"))
        << file;
}

// An edge key is what makes a list a case job. Without one, the nine are required again: pressure
// alone leaves load_type and load missing and is itself refused, and it is refused even when the
// nine are complete. With an edge, the other six are still required. 1e999 overflows a double and
// is reported as not finite, whereas 0.1N is not a number at all.
INSTANTIATE_TEST_SUITE_P(
    CaseKeys, BadAssignments,
    ::testing::Values(
        assignment_case{"KeyWithoutAnEdge",
                        {"load_type=0", "boundary_type=0", "elastic_modulus=206000",
                         "poisson_ratio=0.3", "thickness=3", "load=1000", "start_radius=10",
                         "end_radius=50", "interval_count=4", "pressure=0.1"},
                        {"pressure is a case key, and without inner_edge or outer_edge"}},
        assignment_case{"NoEdgeAndNoLoad",
                        case_assignments({"pressure=0.1"}),
                        {"load_type is missing (a case job, with inner_edge or outer_edge, does "
                         "without it)",
                         "load is missing", "pressure is a case key"}},
        assignment_case{"UnknownWord",
                        case_assignments({"outer_edge=fixed"}),
                        {"outer_edge='fixed': the value is no edge support: one of free, "
                         "simply_supported, clamped, guided"}},
        assignment_case{"EdgeTwice",
                        case_assignments({"outer_edge=free", "outer_edge=clamped"}),
                        {"outer_edge is given more than once"}},
        assignment_case{"NumberNotFinite",
                        case_assignments({"outer_edge=clamped", "ring_force=1e999"}),
                        {"ring_force='1e999': the value is not a finite number"}},
        assignment_case{"NumberWithUnit",
                        case_assignments({"outer_edge=clamped", "pressure=0.1N"}),
                        {"pressure='0.1N': the value is not a number",
                         "for a case job: inner_edge outer_edge pressure"}},
        assignment_case{"OneOfTheSixMissing",
                        {"outer_edge=clamped", "elastic_modulus=1", "poisson_ratio=0.3",
                         "start_radius=0", "end_radius=5", "interval_count=4"},
                        {"thickness is missing"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseLayOut, TheFileReadsBackToTheValuesGiven) {
    const auto values = values_from_assignments(
        case_assignments({"outer_edge=guided", "inner_edge=clamped", "inner_moment=12.5"}));
    const std::string file = plate::lay_out_parameter_file(values);
    const plate::parameter_values back = plate::case_key_texts(file);
    // The case keys occupy the indexes from parameter_count up to key_count, after the nine. Keys
    // that were not given are compared as well, so a key that appeared from nowhere on reading
    // would fail here.
    for (std::size_t key = plate::parameter_count; key < plate::key_count; ++key) {
        EXPECT_EQ(values[key], back[key]) << plate::key_field(key).name;
    }
    // key_count is one past the last valid index and serves as the answer for an unknown name, so
    // a caller must compare with it before using the result as an index.
    EXPECT_EQ(plate::key_count, plate::key_named("no such key"));
    EXPECT_EQ(plate::case_key::ring_radius, plate::key_named("ring_radius"));
}

}  // namespace

namespace {

// Ten lines as the reader counts them: a heading and nine of name, unit and
// value, each ended by LF.
std::string ten_lines() {
    std::string file = "name\tunit\tvalue\n";
    for (int line = 2; line <= 10; ++line) file += "p\tu\t1\n";
    return file;
}

struct after_case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;  // "number name|unit|value" of each line after line 10
};

// Turns each line into one string so that whole results can be compared and printed. A cell that
// is absent becomes empty: a line holding only note11 gives "11 note11||".
std::vector<std::string> read_after(const std::string& file) {
    std::vector<std::string> out;
    for (const plate::file_line& line : plate::lines_after_parameters(file)) {
        out.push_back(std::to_string(line.number) + " " + line.name + "|" + line.unit + "|" +
                      line.value);
    }
    return out;
}

}  // namespace

TEST(LinesAfterParameters, SplitAsTheReaderSplitsLinesAndCells) {
    // The length must stay above plate::longest_value. Otherwise substr in the expected result
    // would return the whole cell and the case would no longer show a cut.
    const std::string long_cell(250, 'x');
    std::string hundred_and_five = ten_lines();
    for (int line = 11; line <= 105; ++line) hundred_and_five += "note" + std::to_string(line) + "\n";
    std::vector<std::string> notes_to_100;
    for (int line = 11; line <= 100; ++line)
        notes_to_100.push_back(std::to_string(line) + " note" + std::to_string(line) + "||");
    const std::vector<after_case> cases = {
        {"nine lines only", "name\tunit\tvalue\np\tu\t1\n", {}},
        {"the tenth line without its LF", ten_lines().substr(0, ten_lines().size() - 1), {}},
        {"ten lines and nothing after", ten_lines(), {}},
        {"a lone CR after line 10", ten_lines() + "\r", {}},
        {"a case line with CRLF and a line without LF",
         ten_lines() + "pressure\tN/mm2\t0.5\r\nouter_edge\t-\tclamped",
         {"11 pressure|N/mm2|0.5", "12 outer_edge|-|clamped"}},
        {"an empty line between, and a fourth cell",
         ten_lines() + "\nring_force\tN\t3\textra\n",
         {"11 ||", "12 ring_force|N|3"}},
        {"CRs inside the lines of the nine do not move line 11",
         "name\tunit\tvalue\r\n" + ten_lines().substr(16) + "a\tb\tc\n", {"11 a|b|c"}},
        {"a cell cut after the bytes the reader keeps", ten_lines() + "a\tb\t" + long_cell + "\n",
         {"11 a|b|" + long_cell.substr(0, plate::longest_value)}},
        {"lines after the 100th are never read", hundred_and_five, notes_to_100},
    };
    for (const after_case& c : cases) {
        EXPECT_EQ(c.lines, read_after(c.file)) << c.what;
    }
}
