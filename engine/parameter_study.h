// A parameter study: the plate's nine parameters, some of them held fixed and
// some varied over lists of values, and the cases that their Cartesian
// product makes. Each case is one parameter file, as `solve` takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameter_layout.h"

namespace plate {

// One varied parameter and the values it takes, in order.
struct study_axis {
    std::size_t field = 0;             // the key varied (key_field)
    std::string values_given;          // as the user wrote them after NAME=
    bool logarithmic = false;          // the values were spaced geometrically
    std::vector<std::string> texts;    // each value as written into the parameter file
    std::vector<double> values;        // each value as the solver reads that text; an
                                       // edge word's place among the edge words
};

// The values of a --vary NAME=VALUES. VALUES is START:STOP:COUNT (COUNT values
// evenly spaced, both ends included), START:STOP:COUNT:log (spaced
// geometrically; START and STOP above 0) or a list V1,V2,... . A value of an
// integer parameter must be whole; computed values are written as the
// shortest text that reads back as the same double. NAME may be a case key;
// an edge key takes a list of edge words only. Throws a usage error saying
// what is wrong.
study_axis parse_vary(const std::string& assignment);

// The largest number of cases a study may have.
constexpr std::size_t most_study_cases = 1000000;

struct study {
    parameter_values fixed;          // the texts of the parameters not varied (varied: empty)
    std::vector<study_axis> axes;    // in the order given; the first varies slowest
    std::size_t case_count = 0;      // the product of the axes' sizes
};

// A study from fixed values and --vary assignments. `fixed` holds every
// key's value text; those of varied keys are replaced. Throws a usage error
// when a parameter is varied twice, the study has no case or too many, a
// case key is varied where no edge makes a case job, or load_type,
// boundary_type or load where one does.
study make_study(const parameter_values& fixed, const std::vector<std::string>& varies);

// The value cells of a parameter file: the texts that the solver reads from
// the third cell of lines 2 to 10, and those of its case lines
// (case_key_texts).
parameter_values parameter_values_of_file(const std::string& parameter_file);

// The index into each axis's values of case `case_index` (0-based): the
// last axis varies fastest.
std::vector<std::size_t> axis_indices(const study& s, std::size_t case_index);

// The parameter file of a case, laid out as `solve --set` lays out its
// values.
std::string case_parameter_file(const study& s, std::size_t case_index);

// "thickness=1.5, boundary_type=0": the varied values of a case.
std::string case_label(const study& s, std::size_t case_index);

// The name of a case's table file, e.g. "007_thickness=1.5_boundary_type=0.csv":
// the case number from 1, padded to the width of the largest, then each
// varied value as the solver reads it. Only digits, letters, '.', '+', '-',
// '_' and '=' occur in it.
std::string case_table_name(const study& s, std::size_t case_index);

// A double as the shortest text that reads back as the same double.
std::string shortest_text(double value);

}  // namespace plate
