// The design chart of a study: one summary quantity against one varied
// parameter, one labelled curve for each combination of the other varied
// parameters, drawn by gnuplot as SVG or PNG.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "exports/plot_table.h"
#include "engine/parameter_study.h"
#include "engine/study_summary.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

struct chart_request {
    const study* parameter_study = nullptr;  // the study charted
    const study_results* results = nullptr;
    std::size_t x_axis = 0;  // index into the study's axes
    int quantity = 0;        // index into summary_quantity_names
    unit_system units = unit_system::n_mm;
    plot_format format = plot_format::svg;
    std::string gnuplot = "gnuplot";
};

struct chart_curve {
    std::string title;  // the other varied values, e.g. "boundary type 0 (clamped at r0, ...)"
    std::vector<std::pair<double, double>> points;  // (x, y), by rising x; finite values only
};

// The curves of the chart, in case order of their first case. Cases that did
// not finish and values that are not finite leave no point.
std::vector<chart_curve> chart_curves(const chart_request& request);

// The gnuplot script for these curves. It reads "curve1.tsv", "curve2.tsv"...
// and writes "chart.svg" or "chart.png" in the directory it runs in; all its
// text is plate_ctl's own (names, units and numbers), quoted for gnuplot. The
// x axis is logarithmic when the parameter was spaced geometrically.
std::string chart_script(const chart_request& request, const std::vector<chart_curve>& curves);

// Draws the chart in a scratch directory and copies the picture to `output`.
// Throws a failure when there is no point to draw, gnuplot cannot run or
// fails, or the picture cannot be written.
void draw_study_chart(const chart_request& request, const std::filesystem::path& output);

}  // namespace plate_ctl
