// What a row of the plate gives besides the solver's columns: the tangential
// (hoop) moment and stress, and the equivalent stresses at the surface that a
// plate is designed by. At an edge free of moment the tangential stress is
// the largest stress of the plate, where the radial one is zero.
#pragma once

#include "engine/result_table.h"
#include "output/write_result_table.h"

namespace plate {

// What the stresses of a row take of its plate.
struct plate_section {
    double poisson_ratio;  // nu
    double rigidity;       // D, as the job derives it
    double thickness;      // h
};

struct surface_stresses {
    double tangential_moment;  // Mt = -((w'' nu) + w' / r) D
    double tangential_stress;  // sigma_t = (Mt 6) / (h h)
    double von_mises;          // sqrt((sigma_r^2 - sigma_r sigma_t) + sigma_t^2)
    double tresca;             // max(|sigma_r|, |sigma_t|, |sigma_r - sigma_t|)
};

// The stresses of `plate` at `radius`, where the slope, curvature and radial
// stress are these; each a chain of double operations in the grouping shown.
// A NaN in either stress gives NaN equivalents.
surface_stresses surface_stresses_at(double radius, double slope, double curvature,
                                     double radial_stress, const plate_section& plate);

// A row of the core's table as the engine keeps it, the surface stresses of
// `plate` filled in.
table_row row_with_stresses(const result_row& row, bool sampled, const plate_section& plate);

}  // namespace plate
