// The plot of a job's results: deflection, moment Mr and stress sigma-r
// against the radius (and, on request, slope and pitch error), drawn by
// gnuplot, with a title that states the plate. Rows that hold the surface
// stresses (a job solved here) add sigma-t and von Mises to sigma-r's panel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exports/gnuplot_run.h"
#include "engine/result_table.h"
#include "engine/solve_job.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

// The format that a file name's extension asks for (.svg or .png, in any
// case), or nothing.
std::optional<plot_format> format_for_name(const std::filesystem::path& file);

// Up to this many rows the points are marked; beyond it only the curve shows.
constexpr std::size_t most_marked_rows = 50;
// Beyond this many rows a curve is thinned to about this many points, which
// keeps an SVG well under a megabyte.
constexpr std::size_t most_drawn_points = 2000;

// One curve: (radius, value) points.
struct plot_point {
    double radius;
    double value;
};

// The curves of a job too long to keep its rows, thinned as the rows came
// (plot_thinner), in the order the panels draw them: w, Mr, sigma-r, then
// sigma-t and von Mises when `stresses`, then slope and pitch error with
// --panels; and the radii that the rows span.
struct thinned_curves {
    std::vector<std::vector<plot_point>> curves;
    bool stresses = false;  // every row held its surface stresses
    double low_radius = 0;
    double high_radius = 0;
};

struct plot_request {
    std::vector<table_row> rows;             // finite values, in table order
    std::optional<thinned_curves> thinned;   // instead of the rows, for a long job
    std::optional<job_parameters> parameters;  // the plate, when known
    unit_system units = unit_system::n_mm;
    bool panels = false;          // add slope and pitch error
    bool full_precision = false;  // rows as computed, not read from six decimals
    plot_format format = plot_format::svg;
    std::string gnuplot = "gnuplot";
};

// The points that stand for `values` at `radii` when there are more than
// `most_points`: the rows are cut into equal runs and each run keeps its first
// and last point and its smallest and largest value, in order, so every peak
// and the ends survive. Fewer rows are kept as they are.
std::vector<plot_point> thinned(const std::vector<double>& radii, const std::vector<double>& values,
                                std::size_t most_points);

// The rows of a job taken one at a time, as the job makes them, for its
// plot: a job of up to most_drawn_points + 1 rows is kept whole; the curves
// of a longer one are thinned as its rows come, to the very points that
// thinned() keeps of the whole columns, so that its memory does not grow with
// the job. `row_count` is the rows the job makes; `panels` as plot_request's.
// The stresses' curves are kept while every row holds its stresses.
class plot_thinner {
public:
    plot_thinner(std::uint64_t row_count, bool panels);
    void take(const table_row& row);
    // Puts the rows or the thinned curves into `request`.
    void fill(plot_request& request);

private:
    // One curve's runs (see thinned): the run under way, its first point and
    // those of its smallest and largest values so far.
    struct curve_runs {
        double table_row::*value = nullptr;
        bool sampled_only = false;
        bool of_stresses = false;
        std::uint64_t count = 0;  // the points the curve has in all
        std::uint64_t index = 0;
        std::uint64_t run = 0;
        std::uint64_t run_begin = 0, run_end = 0;
        plot_point first{}, low{}, high{};
        std::uint64_t low_index = 0, high_index = 0;
        std::vector<plot_point> points;
    };
    void advance(curve_runs& curve, const table_row& row);

    bool whole_;
    std::vector<table_row> rows_;
    std::vector<curve_runs> curves_;
    double low_radius_ = 0, high_radius_ = 0;
    bool any_ = false;
    bool stresses_ = true;  // every row so far held its surface stresses
};

// The points of a cubic Hermite curve through (radii, values) whose
// derivative at each row is `derivatives`, with `pieces` segments between two
// rows. Each row is itself one of the points.
std::vector<plot_point> hermite_curve(const std::vector<double>& radii,
                                      const std::vector<double>& values,
                                      const std::vector<double>& derivatives, int pieces);

// The title: the plate's load, edges, material, thickness, radii and N when
// the parameters are known; the radii and N of the rows alone otherwise.
std::string plot_title(const plot_request& request);

// The gnuplot script for the panels asked for. It names only the files of the
// scratch directory that gnuplot runs in (each curve's "curveN.tsv", and its
// "rowsN.tsv" when the rows are marked, N counting from 1 in the order the
// panels draw them; "plot.svg" or "plot.png") and text of plate_ctl's own
// (fixed words and numbers), so no file name or user text ever needs quoting
// for gnuplot.
std::string gnuplot_script(const plot_request& request);

// Draws the plot in a scratch directory and copies the picture to `output`.
// Throws a failure when a value is not finite, gnuplot cannot run or fails, or
// the picture cannot be written.
void draw_plot(const plot_request& request, const std::filesystem::path& output);

// Reads a result table (OUT_M.xls, or what `run` printed) and plots it.
// Throws a failure when the file is no result table, or as draw_plot.
void plot_table(const std::filesystem::path& table, const std::filesystem::path& output,
                plot_request request);

}  // namespace plate_ctl
