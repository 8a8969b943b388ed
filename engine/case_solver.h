// The solution of a case job (plate_case.h): the plate equation integrated
// by the classical Runge-Kutta step of the resident solver, with the load term
// of the case's loads, and its edges met by superposition.
//
// The plate equation is linear, so the end of an integration depends affinely
// on the values left free at the start: the slope or curvature that the
// start edge leaves open and, where both edges are supported, the share of
// the load that the inner support takes. One integration with the loads and
// one for each free value with nothing but that value give the end as a
// linear function of them, and a 1x1 or 2x2 system gives the values that meet
// the end edge's conditions. The rows are then integrated once from the start
// state found.
//
// The load term L(r) = Q(r) / D is that of the resident solver's equation,
// with Q(r) 2 pi r the total load inside radius r:
//
//   L(r) = (q r) / (D 2) + F / ((2 pi r) D),
//
// F the force of the span (the force across the inner edge, less the
// pressure that the hole does not carry, and after the ring the ring's force
// as well). A step that a ring lies inside is taken as two steps, one to the
// ring and one from it, so that no step straddles the jump of the shear.
//
// A solid plate is integrated from its centre outward, where the curvature's
// derivative is 0 (its limit for a regular centre); rows that run from the rim
// to the centre are the same rows handed over in reverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/plate_case.h"
#include "engine/result_table.h"
#include "job/plate_job.h"

namespace plate {

// A case job ready for its rows: the plate, the loads and the start state.
struct case_plan;

// The plate that a case's edges and loads act on, as a job derives it.
struct case_dimensions {
    double poisson_ratio;
    double rigidity;
    double thickness;
    double start_radius;
    double end_radius;
    std::int32_t interval_count;
};

// Solves for the start state. Throws a plate_error (status 2) naming what is
// wrong when the case cannot be solved (case_problems).
std::shared_ptr<const case_plan> plan_case(const plate_case& plate, const case_dimensions& job);

// Takes a row as stream_rows hands it over (solve_job.h's row_receiver).
using case_row_receiver =
    std::function<void(const table_row& row, const char* text, std::size_t size)>;

// A radius and the deflection, slope and curvature there.
struct case_state {
    double radius, deflection, slope, curvature;
};

// The rows of the plan, in order from the start radius to the end radius, as
// stream_rows hands them over; without `with_text` the text is null.
void stream_case_rows(const case_plan& plan, const case_row_receiver& receive, bool with_text);

// One Runge-Kutta step of length `step` of the plan's equation from `from`,
// in two at a ring it crosses: the steps of the rows' integration.
case_state case_step_from(const case_plan& plan, const case_state& from, double step);

// The sampled row of a state, the table's quantities and the surface
// stresses (at a solid plate's centre, slope / r at its limit).
table_row case_row_at(const case_plan& plan, const case_state& y);

// The step between two of the plan's steps in the order of the rows (negative
// when they run inward), and a record holding the plate's constants (its
// Poisson's ratio, rigidity, thickness and that step) for derive_row.
double case_row_step(const case_plan& plan);
plate_job_record case_row_record(const case_plan& plan);

}  // namespace plate
