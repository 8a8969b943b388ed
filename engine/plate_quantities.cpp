#include "engine/plate_quantities.h"

#include <cmath>
#include <limits>

namespace plate {

surface_stresses surface_stresses_at(double radius, double slope, double curvature,
                                     double radial_stress, const plate_section& plate) {
    surface_stresses out;
    // Mt = -D (nu w'' + w' / r), step by step as Mr is; the sign by negation.
    double a = curvature * plate.poisson_ratio;
    const double b = slope / radius;
    a = a + b;
    a = a * plate.rigidity;
    out.tangential_moment = -a;
    out.tangential_stress =
        (out.tangential_moment * 6.0) / (plate.thickness * plate.thickness);
    const double r = radial_stress;
    const double t = out.tangential_stress;
    out.von_mises = std::sqrt(((r * r) - (r * t)) + (t * t));
    if (std::isnan(r) || std::isnan(t)) {
        out.tresca = std::numeric_limits<double>::quiet_NaN();
    } else {
        out.tresca = std::fmax(std::fmax(std::fabs(r), std::fabs(t)), std::fabs(r - t));
    }
    return out;
}

table_row row_with_stresses(const result_row& row, bool sampled, const plate_section& plate) {
    table_row out{row.radius, row.deflection, row.slope, row.curvature, row.moment, row.stress,
                  sampled ? row.pitch_error : 0.0, sampled};
    const surface_stresses s =
        surface_stresses_at(row.radius, row.slope, row.curvature, row.stress, plate);
    out.tangential_moment = s.tangential_moment;
    out.tangential_stress = s.tangential_stress;
    out.von_mises = s.von_mises;
    out.tresca = s.tresca;
    out.has_stresses = true;
    return out;
}

}  // namespace plate
