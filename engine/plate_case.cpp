#include "engine/plate_case.h"

#include <algorithm>
#include <cmath>

#include "engine/parameter_study.h"

namespace plate {

const choice_list<edge_support>& edge_support_choices() {
    static const choice_list<edge_support> choices = {
        {"free", edge_support::free},
        {"simply_supported", edge_support::simply_supported},
        {"clamped", edge_support::clamped},
        {"guided", edge_support::guided},
    };
    return choices;
}

const char* edge_support_name(edge_support support) {
    for (const auto& choice : edge_support_choices()) {
        if (choice.second == support) return choice.first.c_str();
    }
    return "?";
}

bool holds_deflection(edge_support support) {
    return support == edge_support::simply_supported || support == edge_support::clamped;
}

bool solid_plate(double start_radius, double end_radius) {
    return start_radius == 0 || end_radius == 0;
}

namespace {

// "1000" or "0.1": a value as a message quotes it.
std::string quoted(double value) { return shortest_text(value); }

// The edge's support takes a force along it: simply supported and clamped.
bool takes_force(edge_support support) { return holds_deflection(support); }

// The edge's support takes a moment along it: clamped and guided.
bool takes_moment(edge_support support) {
    return support == edge_support::clamped || support == edge_support::guided;
}

void check_finite(const plate_case& plate, std::vector<std::string>& problems) {
    const std::pair<const char*, double> values[] = {
        {"pressure", plate.pressure},         {"inner_force", plate.inner_force},
        {"outer_force", plate.outer_force},   {"ring_force", plate.ring_force},
        {"ring_radius", plate.ring_radius},   {"inner_moment", plate.inner_moment},
        {"outer_moment", plate.outer_moment},
    };
    for (const auto& value : values) {
        if (!std::isfinite(value.second)) {
            problems.push_back(std::string(value.first) + " " + quoted(value.second) +
                               " is not a finite number");
        }
    }
}

// A load on an edge whose support would take it itself never reaches the
// plate: it is refused rather than dropped.
void check_edge_loads(const char* edge, edge_support support, double force, double moment,
                      std::vector<std::string>& problems) {
    const std::string name = edge;
    if (force != 0 && takes_force(support)) {
        problems.push_back(name + "_force " + quoted(force) + " on a " +
                           edge_support_name(support) + " " + name +
                           " edge: the support takes a force there itself, and the plate "
                           "never feels it (a load near the edge is a ring_force at a "
                           "ring_radius close to it)");
    }
    if (moment != 0 && takes_moment(support)) {
        problems.push_back(name + "_moment " + quoted(moment) + " on a " +
                           edge_support_name(support) + " " + name +
                           " edge: the support takes a moment there itself, and the plate "
                           "never feels it");
    }
}

void check_solid(const plate_case& plate, std::vector<std::string>& problems) {
    if (plate.inner_edge) {
        problems.push_back(std::string("inner_edge ") + edge_support_name(*plate.inner_edge) +
                           " on a solid plate (a radius of 0): a solid plate has no inner "
                           "edge; leave inner_edge out, or give the hole's radius");
    }
    if (plate.inner_force != 0) {
        problems.push_back("inner_force " + quoted(plate.inner_force) +
                           " at the centre of a solid plate: a point force gives an infinite "
                           "stress at the centre in plate theory; spread it on a ring "
                           "(ring_force at a small ring_radius, the radius of the load's "
                           "contact)");
    }
    if (plate.inner_moment != 0) {
        problems.push_back("inner_moment " + quoted(plate.inner_moment) +
                           " on a solid plate: its centre is no edge that a moment could act on");
    }
}

}  // namespace

std::vector<std::string> case_problems(const plate_case& plate, double start_radius,
                                       double end_radius) {
    std::vector<std::string> problems;
    check_finite(plate, problems);
    const double inner = std::min(start_radius, end_radius);
    const double outer = std::max(start_radius, end_radius);
    const bool solid = solid_plate(start_radius, end_radius);
    if (solid) {
        check_solid(plate, problems);
    } else if (!plate.inner_edge) {
        problems.push_back("inner_edge is missing: an annular plate needs both edges (a solid "
                           "plate has a start_radius or end_radius of 0)");
    }
    const bool inner_holds = !solid && plate.inner_edge && holds_deflection(*plate.inner_edge);
    if (!inner_holds && !holds_deflection(plate.outer_edge)) {
        problems.push_back(std::string("no edge is supported (inner ") +
                           (solid ? "none, a solid plate"
                                  : plate.inner_edge ? edge_support_name(*plate.inner_edge)
                                                     : "missing") +
                           ", outer " + edge_support_name(plate.outer_edge) +
                           "): a plate held by no simply_supported or clamped edge has no "
                           "deflection to take as zero");
    }
    if (!solid && plate.inner_edge) {
        check_edge_loads("inner", *plate.inner_edge, plate.inner_force, plate.inner_moment,
                         problems);
    }
    check_edge_loads("outer", plate.outer_edge, plate.outer_force, plate.outer_moment, problems);
    if ((plate.ring_force != 0 || plate.ring_radius != 0) &&
        !(plate.ring_radius > inner && plate.ring_radius < outer)) {
        problems.push_back("ring_radius " + quoted(plate.ring_radius) +
                           " is not strictly between the radii " + quoted(inner) + " and " +
                           quoted(outer) +
                           (plate.ring_radius == 0 && plate.ring_force != 0
                                ? ": ring_force needs the ring_radius it acts at"
                                : ": a ring load acts on the plate, not on an edge (that is an "
                                  "inner_force or outer_force)"));
    }
    return problems;
}

}  // namespace plate
