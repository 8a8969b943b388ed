#include "study/sweep_chart.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "exports/gnuplot_run.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "input/read_parameters.h"
#include "engine/plate_description.h"
#include "engine_names.h"

namespace plate_ctl {

namespace {

// A parameter as the chart names it, in gnuplot's enhanced text.
std::string parameter_words(const study& s, std::size_t field) {
    static const char* const words[key_count] = {
        "load type",   "boundary type", "elastic modulus E", "Poisson's ratio ν", "thickness h",
        "load",        "start radius r_0", "end radius r_1",  "interval count N",
        "inner edge",  "outer edge",    "pressure q",        "inner force",       "outer force",
        "ring force",  "ring radius",   "inner moment",      "outer moment"};
    if (field == parameter::load && !parameter_varied(s, parameter::load_type)) {
        return cell_to_int32(s.fixed[parameter::load_type].c_str()) == 1 ? "load q" : "load P";
    }
    return words[field];
}

// An edge word as a chart shows it: "simply supported", since gnuplot's
// enhanced text would take the underscore for a subscript.
std::string support_words(std::string word) {
    std::replace(word.begin(), word.end(), '_', ' ');
    return word;
}

const char* const quantity_words[summary_quantity_count] = {
    "largest |w|",   "radius of the largest |w|",   "largest |M_r|", "radius of the largest |M_r|",
    "largest |σ_r|", "radius of the largest |σ_r|", "largest |P_e|", "largest |M_t|",
    "radius of the largest |M_t|", "largest |σ_t|", "radius of the largest |σ_t|",
    "largest σ_vm", "radius of the largest σ_vm", "largest σ_Tresca",
    "radius of the largest σ_Tresca"};

std::string with_unit(const std::string& number, const std::string& unit) {
    return unit.empty() ? number : number + " " + unit;
}

// One value of a varied parameter, as a curve's title shows it.
std::string value_words(const study& s, const study_axis& axis, std::size_t index,
                        const unit_labels& units) {
    const double value = axis.values[index];
    if (key_field(axis.field).word) {
        return parameter_words(s, axis.field) + " " + support_words(axis.texts[index]);
    }
    if (axis.field == parameter::load_type || axis.field == parameter::boundary_type) {
        const std::int32_t type = static_cast<std::int32_t>(value);
        return parameter_words(s, axis.field) + " " + std::to_string(type) + " (" +
               (axis.field == parameter::load_type ? load_words(type) : boundary_words(type)) +
               ")";
    }
    return parameter_words(s, axis.field) + " = " +
           with_unit(short_number(value), parameter_unit(s, axis.field, units));
}

// A case study's fixed edges and loads: each edge that is given, then each
// number that is not 0.
std::string fixed_case_words(const study& s, const std::vector<bool>& varied,
                             const unit_labels& units) {
    std::string words;
    for (std::size_t key = parameter_count; key < key_count; ++key) {
        if (varied[key] || s.fixed[key].empty()) continue;
        const parameter_field& field = key_field(key);
        const double value = cell_to_double(s.fixed[key].c_str());
        if (!field.word && value == 0) continue;
        if (!words.empty()) words += ", ";
        words += parameter_words(s, key) + (field.word ? " " + support_words(s.fixed[key])
                                                       : " = " + with_unit(short_number(value),
                                                                           parameter_unit(s, key, units)));
    }
    return words;
}

// The fixed parameters, for the second line of the title.
std::string fixed_words(const study& s, const unit_labels& units) {
    using namespace parameter;
    std::string words;
    const auto add = [&](const std::string& part) {
        if (!words.empty()) words += ", ";
        words += part;
    };
    std::vector<bool> varied(key_count, false);
    for (const study_axis& axis : s.axes) varied[axis.field] = true;
    const auto real = [&](std::size_t field) { return cell_to_double(s.fixed[field].c_str()); };
    const auto whole = [&](std::size_t field) { return cell_to_int32(s.fixed[field].c_str()); };
    bool case_job = describes_case(s.fixed);
    for (const study_axis& axis : s.axes) case_job = case_job || key_field(axis.field).word;
    if (case_job) {
        add(fixed_case_words(s, varied, units));
    } else if (!varied[load_type] && !varied[load]) {
        add((whole(load_type) == 1 ? "q = " : "P = ") +
            with_unit(short_number(real(load)), load_unit(whole(load_type), units)));
    } else if (!varied[load_type]) {
        add(load_words(whole(load_type)));
    } else if (!varied[load]) {
        add("load " + short_number(real(load)));
    }
    if (!case_job && !varied[boundary_type]) add(boundary_words(whole(boundary_type)));
    if (!varied[elastic_modulus]) {
        add("E = " + with_unit(short_number(real(elastic_modulus)), units.stress));
    }
    if (!varied[poisson_ratio]) add("ν = " + short_number(real(poisson_ratio)));
    if (!varied[thickness]) add("h = " + with_unit(short_number(real(thickness)), units.length));
    if (!varied[start_radius] && !varied[end_radius]) {
        add("r = " + short_number(real(start_radius)) + " to " +
            with_unit(short_number(real(end_radius)), units.length));
    } else {
        if (!varied[start_radius]) {
            add("r_0 = " + with_unit(short_number(real(start_radius)), units.length));
        }
        if (!varied[end_radius]) {
            add("r_1 = " + with_unit(short_number(real(end_radius)), units.length));
        }
    }
    if (!varied[interval_count]) add("N = " + std::to_string(whole(interval_count)));
    return words;
}

const char* picture_name(plot_format format) {
    return format == plot_format::svg ? "chart.svg" : "chart.png";
}

}  // namespace

std::vector<chart_curve> chart_curves(const chart_request& request) {
    const study& s = *request.parameter_study;
    const unit_labels units = plot_units(request.units);
    std::vector<chart_curve> curves;
    std::map<std::vector<std::size_t>, std::size_t> curve_of;  // other axes' indices -> curve
    for (std::size_t c = 0; c < s.case_count; ++c) {
        std::vector<std::size_t> at = axis_indices(s, c);
        const std::size_t x_index = at[request.x_axis];
        at[request.x_axis] = 0;
        auto found = curve_of.find(at);
        if (found == curve_of.end()) {
            chart_curve curve;
            for (std::size_t a = 0; a < s.axes.size(); ++a) {
                if (a == request.x_axis) continue;
                if (!curve.title.empty()) curve.title += ", ";
                curve.title += value_words(s, s.axes[a], at[a], units);
            }
            found = curve_of.emplace(at, curves.size()).first;
            curves.push_back(std::move(curve));
        }
        if (!request.results->done[c]) continue;
        const double x = s.axes[request.x_axis].values[x_index];
        const double y = summary_quantity(request.results->summaries[c], request.quantity);
        if (std::isfinite(x) && std::isfinite(y)) curves[found->second].points.push_back({x, y});
    }
    for (chart_curve& curve : curves) {
        std::stable_sort(curve.points.begin(), curve.points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return curves;
}

std::string chart_script(const chart_request& request, const std::vector<chart_curve>& curves) {
    const study& s = *request.parameter_study;
    const study_axis& x_axis = s.axes[request.x_axis];
    const unit_labels units = plot_units(request.units);
    const std::string size = "900,600";
    std::string script = "set encoding utf8\n";
    script += gnuplot_terminal(request.format, size, picture_name(request.format));
    const std::string quantity = quantity_words[request.quantity];
    const std::string x_words = parameter_words(s, x_axis.field);
    std::string title = quantity + " against " + x_words;
    const std::string fixed = fixed_words(s, units);
    if (!fixed.empty()) title += "\n" + fixed;
    script += "set datafile separator \"\\t\"\n";
    script += "set title " + gnuplot_string(title) + "\n";
    script += "set xlabel " +
              gnuplot_string(x_words + bracketed(parameter_unit(s, x_axis.field, units))) + "\n";
    script += "set ylabel " +
              gnuplot_string(quantity + bracketed(summary_quantity_unit(request.quantity, units))) + "\n";
    script += "set grid\n";
    const bool one_untitled = curves.size() == 1 && curves[0].title.empty();
    script += one_untitled ? "set key off\n" : "set key inside right top vertical box opaque\n";
    if (x_axis.logarithmic) script += "set logscale x\n";
    // The types are whole numbers.
    if (x_axis.field == parameter::load_type || x_axis.field == parameter::boundary_type) {
        script += "set xtics 1\n";
    }
    // An edge's supports are words, each at its place among the edge words.
    if (key_field(x_axis.field).word) {
        std::string tics;
        for (std::size_t i = 0; i < x_axis.texts.size(); ++i) {
            tics += std::string(i == 0 ? "" : ", ") + gnuplot_string(support_words(x_axis.texts[i])) + " " +
                    short_number(x_axis.values[i]);
        }
        script += "set xtics (" + tics + ")\nset offsets 0.3, 0.3, 0, 0\n";
    }

    std::string plot = "plot";
    bool first = true;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (curves[i].points.empty()) continue;
        plot += first ? " " : ", ";
        first = false;
        const std::string title_text = curves[i].title.empty() ? quantity : curves[i].title;
        plot += "\"curve" + std::to_string(i + 1) + ".tsv\" using 1:2 with linespoints lw 2 pt " +
                std::to_string(5 + static_cast<int>(i % 8)) + " ps 0.8 title " +
                gnuplot_string(title_text);
    }
    script += plot + "\n";
    script += "set output\n";
    return script;
}

void draw_study_chart(const chart_request& request, const std::filesystem::path& output) {
    const std::vector<chart_curve> curves = chart_curves(request);
    bool any = false;
    for (const chart_curve& curve : curves) any = any || !curve.points.empty();
    if (!any) throw ctl_error(exit_failed, "the chart has no finite value to draw");

    gnuplot_drawing drawing;
    drawing.gnuplot = request.gnuplot;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::string data;
        char line[80];
        for (const auto& [x, y] : curves[i].points) {
            std::snprintf(line, sizeof line, "%.17g\t%.17g\n", x, y);
            data += line;
        }
        drawing.files.emplace_back("curve" + std::to_string(i + 1) + ".tsv", data);
    }
    drawing.script = chart_script(request, curves);
    drawing.picture = picture_name(request.format);
    drawing.what = "chart";
    draw_with_gnuplot(drawing, output);
}

}  // namespace plate_ctl
