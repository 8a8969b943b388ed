// The plot of a result table: deflection, moment Mr and stress sigma-r against
// the radius, drawn by gnuplot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result_table.h"

namespace plate_ctl {

enum class plot_format { svg, png };

// The format that a file name's extension asks for (.svg or .png, in any
// case), or nothing.
std::optional<plot_format> format_for_name(const std::filesystem::path& file);

// The gnuplot script. It names only the files of the scratch directory that
// gnuplot runs in, "data.tsv" and "plot.svg" or "plot.png", and no text
// from the user, so no file name ever needs quoting for gnuplot.
std::string gnuplot_script(plot_format format);

// The data file for the script: radius, deflection, moment and stress, one
// row a line, tab-separated, each value with 17 significant digits.
std::string gnuplot_data(const std::vector<table_row>& rows);

// Reads the table, has `gnuplot` (a program on PATH, or a path) draw it in a
// scratch directory and copies the picture to `output`. Throws a failure when
// the table is no result table, gnuplot cannot run or fails, or the picture
// cannot be written.
void plot_table(const std::filesystem::path& table, const std::filesystem::path& output,
                plot_format format, const std::string& gnuplot);

}  // namespace plate_ctl
