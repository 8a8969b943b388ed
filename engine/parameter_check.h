// What the solver will make of a parameter file, checked before a job is
// asked for: the values that would give a table of NaNs, infinities, wrapped
// step counts or flipped signs, and the ones worth a word of warning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job/plate_job.h"
#include "engine/solve_job.h"
#include "engine/units.h"

namespace plate {

struct parameter_report {
    std::vector<std::string> problems;  // each one a reason to refuse the job; empty: it may run
    std::vector<std::string> warnings;  // worth saying before the job, never a refusal
    // Whether --force may send the job past its problems: not when one says
    // that a case job's lines do not read or describe a plate that no solver
    // computes (an edge word that is none, no supported edge...).
    bool forcible = true;
};

// What the solver will read from these bytes of "IN_FM.txt", checked. The nine
// values are read by the solver's own reader (the third cell of lines 2 to 10,
// converted as the solver converts them), so the check sees exactly what a job
// would compute with. Each message names the line, the parameter, the cell's
// text and the value read. A cell is also read as a person meant it: a cell
// that is not wholly one number ("0,3", "206 000", "1000N"), of which the
// solver would read only the start, is a problem, and so is a line whose name
// is that of another parameter (two lines swapped, names and all). With
// `units`, the values are also checked against the units that exports will
// name (unit_warnings).
//
// A case job (an edge given after line 10, case_keys.h) is checked on the
// values it uses: the nine-line checks leave out load_type, boundary_type
// and load, a radius may be 0 (a solid plate), and the problems of its case
// lines and of the plate they describe (case_problems) are added, which
// make the report not forcible.
parameter_report check_parameter_file(const prepared_job& job,
                                      std::optional<unit_system> units = std::nullopt);
parameter_report check_parameter_file(const std::string& bytes,
                                      std::optional<unit_system> units = std::nullopt);

// The units that a job's values look like they are in, under the units that
// labels `named`: the named ones, unless the elastic modulus (and, between
// psi and Pa, the thickness) fits no solid in them: a modulus above 1e7 is no
// N/mm^2 (in psi where it is a metal's and the plate is 0.01 or more thick,
// else in Pa), one below 1e6 no Pa, one above 2e8 no psi. "none" names none.
unit_system units_of_values(double elastic_modulus, double thickness, unit_system named);

// Values that do not fit the units their labels will name (units_of_values
// differs from `units`): an elastic modulus in Pa or psi under N-mm labels,
// in N/mm2 or psi under N-m ones, in Pa under lbf-in ones. One warning each,
// naming the --units that fits.
std::vector<std::string> unit_warnings(const prepared_job& job, unit_system units);
std::vector<std::string> unit_warnings(const std::string& bytes, unit_system units);

// Whether a plate of these radii is a solid plate modelled by a small hole:
// the start radius below a hundredth of the end radius.
bool small_start_radius(double start_radius, double end_radius);


}  // namespace plate
