// Whether a parameter file is laid out as the solver reads it at all: text of
// one byte a character, cells split at tabs, the nine parameters on lines 2
// to 10 in their order. A file that is not (saved as UTF-16, exported as CSV,
// a line put in or moved) makes every cell the solver reads the wrong one;
// saying so once says more than a problem for each cell.
#pragma once

#include <optional>
#include <string>

namespace plate {

// What is wrong with the layout of `bytes` as a whole, in one sentence, or
// nothing when the file is laid out as the solver reads it (its cells may
// still be wrong one by one): UTF-16 text, with or without a byte-order mark;
// cells separated by semicolons or commas instead of tabs (a
// spreadsheet's CSV export, its quotes named too); or the nine names on other
// lines than the solver reads them from, past a blank or a comment line or
// three or more of them moved, naming where each parameter stands. Two lines
// swapped with their names, no more, are left to the checks of each line.
std::optional<std::string> file_layout_problem(const std::string& bytes);

// Whether `bytes` look like a parameter file rather than a result table: at
// least three of the nine parameters named by the first cell of a line.
bool names_parameters(const std::string& bytes);

}  // namespace plate
