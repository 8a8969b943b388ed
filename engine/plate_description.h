// The plate of a job in words, for plot titles and the parameters sheet.
#pragma once

#include <string>
#include <vector>

#include "engine/plate_case.h"

#include "engine/solve_job.h"
#include "engine/units.h"

namespace plate {

// "total force P" or "uniform load q", after the load type.
std::string load_words(std::int32_t load_type);

// The edge conditions of a boundary type, e.g. "clamped at r0, guided at r1".
std::string boundary_words(std::int32_t boundary_type);

// A number as a title shows it: up to 6 significant digits, "%g".
std::string short_number(double value);

// The unit of the load: a force, or a stress for a load per unit area.
std::string load_unit(std::int32_t load_type, const unit_labels& units);

// A case job's plate in words, its units from `units` (ascii_units or
// plot_units): the edges, outer first, then each load that is not 0, e.g.
// "outer edge clamped, inner edge free; pressure q = 0.1 N/mm^2, inner force
// 1000 N"; a solid plate says so, a plate without loads "no load".
std::string case_words(const plate_case& plate, const unit_labels& units);

// One case key of a plate and what it holds, for a sheet's parameter lines.
struct case_key_value {
    const char* name;     // the key, as the file names it
    std::string word;     // an edge's support; empty for a number
    double value = 0;     // a number's value
    std::string unit;     // in `units`
    std::string meaning;  // what it is, in words
};

// The case keys that describe `plate`: each edge it has, then each number
// that is not 0 (the ring's radius with its force), in the order of the
// file's case keys.
std::vector<case_key_value> case_key_values(const plate_case& plate, const unit_labels& units);

}  // namespace plate
