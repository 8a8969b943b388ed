#include "exports/plot_table.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "exports/gnuplot_run.h"
#include "engine/file_layout.h"
#include "engine/plate_description.h"
#include "engine/table_verify.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

const char* picture_name(plot_format format) {
    return format == plot_format::svg ? "plot.svg" : "plot.png";
}

// The curves that a plot may draw, in the order that the panels draw them.
enum curve_id : std::size_t {
    deflection_curve,
    moment_curve,
    radial_stress_curve,
    tangential_stress_curve,
    von_mises_curve,
    slope_curve,
    pitch_error_curve,
    curve_count,
};

struct plot_curve {
    double table_row::*value;
    double table_row::*derivative;  // none: three-point differences
    bool sampled_only;  // the final row has no value (the pitch error)
    bool with_panels;   // drawn with --panels only
    bool of_stresses;   // drawn when the rows hold the surface stresses
};

const std::array<plot_curve, curve_count>& plot_curves() {
    static const std::array<plot_curve, curve_count> curves = {{
        {&table_row::deflection, &table_row::slope, false, false, false},
        {&table_row::moment, nullptr, false, false, false},
        {&table_row::stress, nullptr, false, false, false},
        {&table_row::tangential_stress, nullptr, false, false, true},
        {&table_row::von_mises, nullptr, false, false, true},
        {&table_row::slope, &table_row::curvature, false, true, false},
        {&table_row::pitch_error, nullptr, true, true, false},
    }};
    return curves;
}

// Whether a row's surface stresses can be drawn: computed, and finite (a
// stress that overflowed leaves the panel to sigma-r, as a table's rows do).
bool holds_stresses(const table_row& row) {
    return row.has_stresses && std::isfinite(row.tangential_stress) &&
           std::isfinite(row.von_mises);
}

}  // namespace

std::optional<plot_format> format_for_name(const std::filesystem::path& file) {
    const std::string extension = lower_extension(file);
    if (extension == ".svg") return plot_format::svg;
    if (extension == ".png") return plot_format::png;
    return std::nullopt;
}

std::vector<plot_point> thinned(const std::vector<double>& radii, const std::vector<double>& values,
                                std::size_t most_points) {
    const std::size_t n = std::min(radii.size(), values.size());
    std::vector<plot_point> points;
    if (n <= most_points || most_points < 4) {
        for (std::size_t i = 0; i < n; ++i) points.push_back({radii[i], values[i]});
        return points;
    }
    // Four points a run at most: first, smallest, largest, last.
    const std::size_t runs = most_points / 4;
    for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t begin = run * n / runs;
        const std::size_t end = (run + 1) * n / runs;
        if (begin >= end) continue;
        std::size_t low = begin, high = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (values[i] < values[low]) low = i;
            if (values[i] > values[high]) high = i;
        }
        std::size_t keep[4] = {begin, std::min(low, high), std::max(low, high), end - 1};
        for (std::size_t k = 0; k < 4; ++k) {
            if (k > 0 && keep[k] == keep[k - 1]) continue;
            points.push_back({radii[keep[k]], values[keep[k]]});
        }
    }
    return points;
}

plot_thinner::plot_thinner(std::uint64_t row_count, bool panels)
    : whole_(row_count <= most_drawn_points + 1) {
    if (whole_) return;
    // Every curve that the rows may be drawn with, in the order of
    // plot_curves; fill() drops the stresses' when a row held none.
    for (const plot_curve& kind : plot_curves()) {
        if (kind.with_panels && !panels) continue;
        curve_runs curve;
        curve.value = kind.value;
        curve.sampled_only = kind.sampled_only;
        curve.of_stresses = kind.of_stresses;
        curve.count = kind.sampled_only ? row_count - 1 : row_count;
        curves_.push_back(std::move(curve));
    }
}

void plot_thinner::take(const table_row& row) {
    if (!any_) {
        low_radius_ = row.radius;
        high_radius_ = row.radius;
        any_ = true;
    }
    low_radius_ = std::fmin(low_radius_, row.radius);
    high_radius_ = std::fmax(high_radius_, row.radius);
    if (whole_) {
        rows_.push_back(row);
        return;
    }
    stresses_ = stresses_ && holds_stresses(row);
    for (curve_runs& curve : curves_) {
        if (curve.sampled_only && !row.sampled) continue;
        if (curve.of_stresses && !stresses_) continue;
        advance(curve, row);
    }
}

// thinned() a point at a time: the runs are the same [run n / runs, (run + 1)
// n / runs), each keeping its first point, its first smallest and first largest
// value and its last point, in order and without repeating a point.
void plot_thinner::advance(curve_runs& curve, const table_row& row) {
    const std::uint64_t runs = most_drawn_points / 4;
    const std::uint64_t n = curve.count;
    const std::uint64_t i = curve.index++;
    if (i >= n) return;
    if (i == 0 || i == curve.run_end) {
        // The next run that holds any point.
        if (i > 0) ++curve.run;
        for (;; ++curve.run) {
            curve.run_begin = curve.run * n / runs;
            curve.run_end = (curve.run + 1) * n / runs;
            if (curve.run_begin < curve.run_end) break;
        }
    }
    const plot_point point{row.radius, row.*curve.value};
    if (i == curve.run_begin) {
        curve.first = curve.low = curve.high = point;
        curve.low_index = curve.high_index = i;
    } else {
        if (point.value < curve.low.value) {
            curve.low = point;
            curve.low_index = i;
        }
        if (point.value > curve.high.value) {
            curve.high = point;
            curve.high_index = i;
        }
    }
    if (i + 1 == curve.run_end) {
        const bool low_first = curve.low_index <= curve.high_index;
        const std::uint64_t keep[4] = {curve.run_begin,
                                       low_first ? curve.low_index : curve.high_index,
                                       low_first ? curve.high_index : curve.low_index, i};
        const plot_point points[4] = {curve.first, low_first ? curve.low : curve.high,
                                      low_first ? curve.high : curve.low, point};
        for (std::size_t k = 0; k < 4; ++k) {
            if (k > 0 && keep[k] == keep[k - 1]) continue;
            curve.points.push_back(points[k]);
        }
    }
}

void plot_thinner::fill(plot_request& request) {
    if (whole_) {
        request.rows = std::move(rows_);
        request.thinned.reset();
        return;
    }
    thinned_curves thinned;
    thinned.stresses = stresses_ && any_;
    for (curve_runs& curve : curves_) {
        if (curve.of_stresses && !thinned.stresses) continue;
        thinned.curves.push_back(std::move(curve.points));
    }
    thinned.low_radius = low_radius_;
    thinned.high_radius = high_radius_;
    request.rows.clear();
    request.thinned = std::move(thinned);
}

std::vector<plot_point> hermite_curve(const std::vector<double>& radii,
                                      const std::vector<double>& values,
                                      const std::vector<double>& derivatives, int pieces) {
    std::vector<plot_point> points;
    const std::size_t n = std::min({radii.size(), values.size(), derivatives.size()});
    if (n == 0) return points;
    points.push_back({radii[0], values[0]});
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = radii[i + 1] - radii[i];
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            if (k == pieces) {
                points.push_back({radii[i + 1], values[i + 1]});
                continue;
            }
            // The cubic Hermite basis on [0, 1].
            const double t2 = t * t, t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
            const double h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
            points.push_back({radii[i] + t * h, h00 * values[i] + h10 * h * derivatives[i] +
                                                    h01 * values[i + 1] +
                                                    h11 * h * derivatives[i + 1]});
        }
    }
    return points;
}

namespace {

// The derivative of values along radii by three-point differences (one-sided
// at the ends), for quantities whose derivative is not among the columns.
std::vector<double> differences(const std::vector<double>& r, const std::vector<double>& v) {
    const std::size_t n = v.size();
    std::vector<double> d(n, 0.0);
    if (n < 2) return d;
    d[0] = (v[1] - v[0]) / (r[1] - r[0]);
    d[n - 1] = (v[n - 1] - v[n - 2]) / (r[n - 1] - r[n - 2]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double left = r[i] - r[i - 1], right = r[i + 1] - r[i];
        d[i] = ((v[i + 1] - v[i]) / right * left + (v[i] - v[i - 1]) / left * right) /
               (left + right);
    }
    return d;
}

// One curve of a panel: its colour, dash type and key (none when the panel
// has one curve), its points, and the rows when few enough to mark.
struct panel_line {
    const char* colour;
    int dash;
    std::string key;
    std::vector<plot_point> curve;
    std::vector<plot_point> marks;
};

// One panel: its axis label and its curves.
struct panel {
    std::string label;
    std::vector<panel_line> lines;
};

// Whether the stresses are drawn: every row holds them.
bool draws_stresses(const plot_request& request) {
    if (request.thinned) return request.thinned->stresses;
    if (request.rows.empty()) return false;
    return std::all_of(request.rows.begin(), request.rows.end(), holds_stresses);
}

// Whether the request draws the curve at all.
bool draws(const plot_request& request, curve_id id) {
    const plot_curve& kind = plot_curves()[id];
    return (request.panels || !kind.with_panels) && (draws_stresses(request) || !kind.of_stresses);
}

// The curve's place among the thinned curves: those drawn before it.
std::size_t thinned_index(const plot_request& request, curve_id id) {
    std::size_t index = 0;
    for (std::size_t before = 0; before < id; ++before) {
        if (draws(request, static_cast<curve_id>(before))) ++index;
    }
    return index;
}

panel_line make_line(const plot_request& request, curve_id id, const char* colour, int dash,
                     std::string key) {
    panel_line line{colour, dash, std::move(key), {}, {}};
    if (request.thinned) {
        // A long job's curves, thinned already; its rows are far too many to mark.
        line.curve = request.thinned->curves.at(thinned_index(request, id));
        return line;
    }
    const plot_curve& kind = plot_curves()[id];
    std::vector<double> r, v, d;
    for (const table_row& row : request.rows) {
        if (kind.sampled_only && !row.sampled) continue;
        r.push_back(row.radius);
        v.push_back(row.*kind.value);
        if (kind.derivative != nullptr) d.push_back(row.*kind.derivative);
    }
    if (r.size() <= most_marked_rows) {
        for (std::size_t i = 0; i < r.size(); ++i) line.marks.push_back({r[i], v[i]});
    }
    if (r.size() > most_drawn_points) {
        line.curve = thinned(r, v, most_drawn_points);
    } else if (request.full_precision && r.size() >= 2) {
        if (kind.derivative == nullptr) d = differences(r, v);
        const int pieces = static_cast<int>(
            std::clamp<std::size_t>(most_drawn_points / (r.size() - 1), 1, 16));
        line.curve = hermite_curve(r, v, d, pieces);
    } else {
        line.curve = thinned(r, v, most_drawn_points);
    }
    return line;
}

panel one_line_panel(const plot_request& request, curve_id id, std::string label,
                     const char* colour) {
    return panel{std::move(label), {make_line(request, id, colour, 1, "")}};
}

// The stress panel: sigma-r alone, or with sigma-t and von Mises when the rows
// hold them, each named in the panel's key.
panel stress_panel(const plot_request& request, const std::string& unit) {
    if (!draws_stresses(request)) {
        return one_line_panel(request, radial_stress_curve, "stress σ_r" + unit, "#2f7f3a");
    }
    panel p{"stresses σ_r, σ_t, σ_{vm}" + unit, {}};
    p.lines.push_back(make_line(request, radial_stress_curve, "#2f7f3a", 1, "σ_r"));
    p.lines.push_back(make_line(request, tangential_stress_curve, "#c0307a", 2, "σ_t"));
    p.lines.push_back(make_line(request, von_mises_curve, "#303030", 4, "σ_{vm}"));
    return p;
}

std::vector<panel> panels_of(const plot_request& request) {
    const unit_labels u = plot_units(request.units);
    std::vector<panel> panels;
    panels.push_back(one_line_panel(request, deflection_curve, "deflection w" + bracketed(u.length),
                                    "#1f5fa8"));
    panels.push_back(
        one_line_panel(request, moment_curve, "moment M_r" + bracketed(u.moment), "#b8401f"));
    panels.push_back(stress_panel(request, bracketed(u.stress)));
    if (request.panels) {
        panels.push_back(
            one_line_panel(request, slope_curve, "slope w'" + bracketed(u.slope), "#6a3d9a"));
        // The final row has no pitch error.
        panels.push_back(one_line_panel(request, pitch_error_curve,
                                        "pitch error P_e" + bracketed(u.length), "#8c6d1f"));
    }
    return panels;
}

std::string points_file(const std::vector<plot_point>& points) {
    std::string data;
    char line[64];
    for (const plot_point& point : points) {
        std::snprintf(line, sizeof line, "%.17g\t%.17g\n", point.radius, point.value);
        data += line;
    }
    return data;
}

}  // namespace

namespace {

std::string with_unit(const std::string& number, const std::string& unit) {
    return unit.empty() ? number : number + " " + unit;
}

// Which of w, slope and Mr the table shows as 0 in `row`, and the support
// that those zeros make; a column that is 0 in every row tells nothing.
std::string edge_held(const std::vector<table_row>& rows, const table_row& row) {
    const auto shows_zero = [&](double table_row::*value) {
        const bool somewhere_not_zero = std::any_of(
            rows.begin(), rows.end(), [&](const table_row& any) { return any.*value != 0; });
        return somewhere_not_zero && row.*value == 0;
    };
    const bool w = shows_zero(&table_row::deflection);
    const bool slope = shows_zero(&table_row::slope);
    const bool moment = shows_zero(&table_row::moment);
    std::vector<std::string> zeros;
    if (w) zeros.emplace_back("w = 0");
    if (slope) zeros.emplace_back("slope 0");
    if (moment) zeros.emplace_back("M_r = 0");
    if (zeros.empty()) return "no value held at 0";
    std::string held = zeros[0];
    for (std::size_t i = 1; i < zeros.size(); ++i) held += ", " + zeros[i];
    const char* support = w && slope    ? "clamped"
                          : w && moment ? "simply supported"
                          : slope       ? "guided"
                          : moment      ? "free of moment"
                                        : nullptr;
    return support != nullptr && zeros.size() <= 2 ? held + " (" + support + ")" : held;
}

// The largest magnitude of a column and the radius of its first row.
std::string largest_of(const std::vector<table_row>& rows, double table_row::*value,
                       const std::string& name, const std::string& unit) {
    const table_row* largest = &rows.front();
    for (const table_row& row : rows) {
        if (std::fabs(row.*value) > std::fabs(largest->*value)) largest = &row;
    }
    return "largest |" + name + "| " + with_unit(short_number(std::fabs(largest->*value)), unit) +
           " at r = " + short_number(largest->radius);
}

// What a table alone says of its plate: its radii and N, what it holds at 0
// at each end, and its largest deflection and stress.
std::string table_title(const std::vector<table_row>& rows, const unit_labels& u) {
    const table_row& first = rows.front();
    const table_row& last = rows.back();
    const std::string radii = "r = " + short_number(first.radius) + " to " +
                              with_unit(short_number(last.radius), u.length);
    const std::size_t intervals = rows.size() - 1;
    return "Result table: " + radii + ", N = " + std::to_string(intervals) + "; at r = " +
           short_number(first.radius) + ": " + edge_held(rows, first) + "; at r = " +
           short_number(last.radius) + ": " + edge_held(rows, last) + "\n" +
           largest_of(rows, &table_row::deflection, "w", u.length) + ", " +
           largest_of(rows, &table_row::stress, "σ_r", u.stress);
}

}  // namespace

std::string plot_title(const plot_request& request) {
    const unit_labels u = plot_units(request.units);
    if (!request.parameters) return table_title(request.rows, u);
    const job_parameters& p = *request.parameters;
    std::string plate;
    if (p.case_job) {
        plate = case_words(*p.case_job, u);
    } else {
        plate = load_words(p.load_type) + " = " +
                with_unit(short_number(p.load), load_unit(p.load_type, u)) + ", " +
                boundary_words(p.boundary_type);
    }
    plate[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(plate[0])));
    const std::string radii = "r = " + short_number(p.start_radius) + " to " +
            with_unit(short_number(p.end_radius), u.length);
    return plate + "\n" +
           "E = " + with_unit(short_number(p.elastic_modulus), u.stress) +
           ", ν = " + short_number(p.poisson_ratio) +
           ", h = " + with_unit(short_number(p.thickness), u.length) + ", " + radii +
           ", N = " + std::to_string(p.interval_count);
}

std::string gnuplot_script(const plot_request& request) {
    const std::vector<panel> panels = panels_of(request);
    const int height = 320 * static_cast<int>(panels.size());
    const std::string size = "800," + std::to_string(height);
    std::string script = "set encoding utf8\n";
    script += gnuplot_terminal(request.format, size, picture_name(request.format));
    script += "set datafile separator \"\\t\"\n"
              "set multiplot layout " + std::to_string(panels.size()) + ",1 title " +
              gnuplot_string(plot_title(request)) + " font \",13\"\n"
              "set grid\n"
              "set key off\n"
              "set xzeroaxis\n"
              "set xlabel " + gnuplot_string("radius r" + bracketed(plot_units(request.units).length)) +
              "\n";
    // Every panel over the same radii, the pitch error's too, which has no
    // value at the last one.
    double low = 0, high = 0;
    if (request.thinned) {
        low = request.thinned->low_radius;
        high = request.thinned->high_radius;
    } else {
        low = request.rows.front().radius;
        high = low;
        for (const table_row& row : request.rows) {
            low = std::fmin(low, row.radius);
            high = std::fmax(high, row.radius);
        }
    }
    if (low < high) {
        char range[96];
        std::snprintf(range, sizeof range, "set xrange [%.17g:%.17g]\n", low, high);
        script += range;
    }
    std::size_t file = 0;
    for (const panel& p : panels) {
        script += "set ylabel " + gnuplot_string(p.label) + "\n";
        const bool keyed = p.lines.size() > 1;
        if (keyed) script += "set key top right Left reverse opaque box samplen 3 width 1\n";
        std::string plots;
        for (const panel_line& line : p.lines) {
            const std::string n = std::to_string(++file);
            const std::string colour = std::string(" lc rgb \"") + line.colour + "\"";
            plots += plots.empty() ? "plot " : ", ";
            plots += "\"curve" + n + ".tsv\" using 1:2 with lines lw 2" + colour;
            if (keyed) {
                plots += " dt " + std::to_string(line.dash) + " title " + gnuplot_string(line.key);
            }
            if (!line.marks.empty()) {
                plots += ", \"rows" + n + ".tsv\" using 1:2 with points pt 7 ps 0.7" + colour;
                if (keyed) plots += " notitle";
            }
        }
        script += plots + "\n";
        if (keyed) script += "set key off\n";
    }
    script += "unset multiplot\nset output\n";
    return script;
}

void draw_plot(const plot_request& request, const std::filesystem::path& output) {
    if (request.thinned) {
        // The curves hold points of rows, every one of which was checked finite
        // as the rows came (a job with a NaN is not drawn).
        for (const std::vector<plot_point>& curve : request.thinned->curves) {
            for (const plot_point& point : curve) {
                if (!std::isfinite(point.radius) || !std::isfinite(point.value)) {
                    throw ctl_error(exit_failed,
                                    "cannot plot the rows: they hold a value that is not finite");
                }
            }
        }
    } else if (request.rows.empty()) {
        throw ctl_error(exit_failed, "there are no rows to plot");
    }
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        const table_row& row = request.rows[i];
        for (const double value : {row.radius, row.deflection, row.slope, row.curvature,
                                   row.moment, row.stress, row.pitch_error}) {
            if (!std::isfinite(value)) {
                throw ctl_error(exit_failed, "cannot plot row " + std::to_string(i + 1) +
                                                 ": it holds a value that is not finite");
            }
        }
    }

    gnuplot_drawing drawing;
    drawing.gnuplot = request.gnuplot;
    std::size_t file = 0;
    for (const panel& p : panels_of(request)) {
        for (const panel_line& line : p.lines) {
            const std::string n = std::to_string(++file);
            drawing.files.emplace_back("curve" + n + ".tsv", points_file(line.curve));
            if (!line.marks.empty()) {
                drawing.files.emplace_back("rows" + n + ".tsv", points_file(line.marks));
            }
        }
    }
    drawing.script = gnuplot_script(request);
    drawing.picture = picture_name(request.format);
    drawing.what = "picture";
    draw_with_gnuplot(drawing, output);
}

void plot_table(const std::filesystem::path& table, const std::filesystem::path& output,
                plot_request request) {
    const std::string bytes = read_whole_file(table, exit_failed);
    if (names_parameters(bytes)) {
        throw ctl_error(exit_failed,
                        "plot: " + table.string() +
                            " is a parameter file (its lines name the parameters of a job), not "
                            "a result table, so no picture was drawn: solve it first (plate_ctl "
                            "solve --input " + table.string() + " --plot " + output.string() +
                            " draws its results), or plot the table that a job wrote (OUT_M.xls)");
    }
    request.rows = parse_table(bytes, table.string());
    if (const std::optional<table_fault> fault = check_table_alone(bytes)) {
        throw ctl_error(exit_failed, "plot: " + table.string() +
                                         " is not a whole, well-formed result table, so no "
                                         "picture was drawn: " +
                                         describe(*fault));
    }
    request.full_precision = false;
    draw_plot(request, output);
}

}  // namespace plate_ctl
