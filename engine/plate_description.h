// The plate of a job in words, for plot titles and the parameters sheet.
#pragma once

#include <string>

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

}  // namespace plate
