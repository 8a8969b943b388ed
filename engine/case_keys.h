// The case lines of a parameter file read into the plate they describe: the
// keys after line 10 that give a plate's edges and loads (parameter_layout.h,
// case_key), which the resident solver never reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/plate_case.h"

namespace plate {

struct case_reading {
    // The plate of a case job; none when the file gives no edge: a job of the
    // resident solver, whose lines after line 10 are free text.
    std::optional<plate_case> plate;
    // Why the case lines do not describe one plate, one reason a line, each
    // naming its line: a key given twice, a word that is no edge support, a
    // value that is not one finite number, a line after line 10 named as one
    // of the nine parameters, no outer_edge. None for a job of the resident
    // solver. Where there are some, `plate` holds what did read.
    std::vector<std::string> problems;
};

// The case of the bytes of a parameter file. Lines and cells are split as
// the solver's reader splits them (lines_after_parameters); a value may have
// blanks at either end. A number left out is 0.
case_reading read_case_keys(const std::string& parameter_file);

}  // namespace plate
