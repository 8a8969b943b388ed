// A plate described by its two edges and its loads, rather than by the
// resident solver's load and boundary types: any pair of edge supports, a
// pressure on the face, line forces on the edges and on a ring between them,
// moments on the edges, any combination; and the solid plate, whose centre is
// no edge at all.
//
// Signs follow the resident solver's: a positive pressure or force acts in the
// direction of its positive load, and a positive edge moment gives a positive
// radial moment Mr at its edge. A supported edge takes what the loads leave
// over; with both edges supported the split follows from the plate's
// stiffness.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/choices.h"

namespace plate {

// How an edge is held.
//   free              nothing holds it: Mr is the edge moment, the shear the edge force
//   simply_supported  w = 0 and Mr is the edge moment; the support takes any force
//   clamped           w = 0 and slope 0; the support takes any force and moment
//   guided            slope 0, free to deflect; the guide takes any moment
enum class edge_support { free, simply_supported, clamped, guided };

// "free", "simply_supported", "clamped", "guided": the words a parameter file
// and --set take.
const choice_list<edge_support>& edge_support_choices();
const char* edge_support_name(edge_support support);

// Whether the edge holds the plate's deflection at zero.
bool holds_deflection(edge_support support);

// The edges and loads of a case job. The inner edge is the smaller radius,
// whichever of the start and end radius it is; a solid plate (one radius 0)
// has no inner edge.
struct plate_case {
    std::optional<edge_support> inner_edge;  // none: a solid plate
    edge_support outer_edge = edge_support::free;
    double pressure = 0;      // per unit area, on the face between the radii; none on a hole
    double inner_force = 0;   // total force along the inner edge
    double outer_force = 0;   // total force along the outer edge
    double ring_force = 0;    // total force along the circle of ring_radius
    double ring_radius = 0;   // strictly between the radii
    double inner_moment = 0;  // radial moment per unit length at the inner edge
    double outer_moment = 0;  // the same at the outer edge
};

// Why the case cannot be solved on a plate from `start_radius` to
// `end_radius`, one reason a line; empty when it can. Each names what is
// wrong: no supported edge, a solid plate given an inner edge or a centre
// force or moment, a ring outside the plate, a force on an edge whose support
// takes it (simply supported or clamped), a moment on an edge whose support
// takes it (clamped or guided), a value that is not finite.
std::vector<std::string> case_problems(const plate_case& plate, double start_radius,
                                       double end_radius);

// Whether a plate of these radii is solid: one of them is 0.
bool solid_plate(double start_radius, double end_radius);

}  // namespace plate
