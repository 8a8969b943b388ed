#include "engine/case_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/plate_error.h"
#include "engine/plate_quantities.h"
#include "output/write_result_table.h"

namespace plate {

// The loads of one integration: the pressure, and the force F of the span
// inside the ring (r below it) and outside it; without a ring the two are the
// same. Of the plan (below), so not in this file's anonymous namespace.
struct case_loads {
    double pressure = 0;
    double span_force[2] = {0, 0};
};

namespace {

// What holds an end of the integration. The centre of a solid plate holds
// its slope at 0 and leaves its curvature free, as a guided edge does, but
// carries no force.
struct end_condition {
    bool centre = false;
    edge_support support = edge_support::free;
    double moment = 0;  // the edge moment that Mr meets at a free or simply supported edge
};

// Whether the slope at the end is held at 0 (clamped, guided, the centre);
// else Mr meets the edge moment and the slope is free.
bool holds_slope(const end_condition& end) {
    return end.centre || end.support == edge_support::clamped ||
           end.support == edge_support::guided;
}

bool holds_w(const end_condition& end) { return !end.centre && holds_deflection(end.support); }

}  // namespace

struct case_plan {
    double poisson_ratio = 0;
    double rigidity = 0;
    double thickness = 0;
    bool solid = false;
    double central_radius = 0;  // a solid plate's span solved exactly, from the centre
    bool has_ring = false;
    double ring_radius = 0;
    // The integration: from `from_radius`, `step_count` steps of `step`.
    double from_radius = 0;
    double step = 0;
    std::int32_t step_count = 0;
    bool reversed = false;  // the rows run against the integration: from the rim to the centre
    case_loads loads;       // with the inner support's share found
    case_state start{};
    double deflection_shift = 0;  // taken from every row's deflection
    bool far_edge_zero = false;   // both edges supported: the far edge's deflection is 0
};

namespace {

// L(r) = Q(r) / D of the span. Only a solid plate reaches r = 0, where it has
// no force and the pressure's term is 0.
double load_term(const case_plan& plan, const case_loads& loads, int span, double r) {
    if (r == 0) return 0;
    double term = (loads.pressure * r) / (plan.rigidity * 2.0);
    const double force = loads.span_force[span];
    if (force != 0) term = term + force / (((plate_pi * 2.0) * r) * plan.rigidity);
    return term;
}

// d(curvature)/dr in the resident solver's grouping. At the centre of a solid
// plate the bracket's limit: a regular solution has slope a r + b r^3 and
// curvature a + 3 b r^2 near it, so -curvature / r + slope / r^2 -> -2 b r -> 0,
// and the load term is 0 there.
double curvature_rate(double load, double r, double slope, double curvature) {
    if (r == 0) return 0;
    return (load - (curvature / r)) + (slope / (r * r));
}

// (k1 + 2 k2 + 2 k3 + k4) / 6 + y, as the resident solver sums it.
double combine(double k1, double k2, double k3, double k4, double y) {
    return ((((k1 + (k2 + k2)) + (k3 + k3)) + k4) / 6.0) + y;
}

// One classical Runge-Kutta step of length h from `y` to the radius `end`,
// within one span, with the operations of the resident solver's step.
case_state rk4(const case_plan& plan, const case_loads& loads, const case_state& y, double h,
               double end) {
    const double r = y.radius;
    const double mid = (h * 0.5) + r;
    const int span = plan.has_ring && mid > plan.ring_radius ? 1 : 0;
    const double load_start = load_term(plan, loads, span, r);
    const double load_mid = load_term(plan, loads, span, mid);
    const double load_end = load_term(plan, loads, span, end);
    const double y1 = y.slope, y2 = y.curvature;
    const double k1_1 = h * y2;
    const double k1_2 = h * curvature_rate(load_start, r, y1, y2);
    const double s2 = (k1_1 * 0.5) + y1;
    const double c2 = (k1_2 * 0.5) + y2;
    const double k2_1 = h * c2;
    const double k2_2 = h * curvature_rate(load_mid, mid, s2, c2);
    const double s3 = (k2_1 * 0.5) + y1;
    const double c3 = (k2_2 * 0.5) + y2;
    const double k3_1 = h * c3;
    const double k3_2 = h * curvature_rate(load_mid, mid, s3, c3);
    const double s4 = y1 + k3_1;
    const double c4 = y2 + k3_2;
    const double k4_1 = h * c4;
    const double k4_2 = h * curvature_rate(load_end, end, s4, c4);
    case_state next;
    next.radius = end;
    next.deflection = combine(h * y1, h * s2, h * s3, h * s4, y.deflection);
    next.slope = combine(k1_1, k2_1, k3_1, k4_1, y1);
    next.curvature = combine(k1_2, k2_2, k3_2, k4_2, y2);
    return next;
}

// Whether `r` lies in a solid plate's central span: inside its ring, or
// anywhere without one.
bool in_central_span(const case_plan& plan, double r) {
    return plan.solid && r <= plan.central_radius;
}

// The regular solution of a solid plate's central span, taken from `y` to
// `end` exactly. The centre is a singular point of the plate equation (its
// 1 / r and 1 / r^2), where Runge-Kutta steps lose their order: the first
// steps' error near the centre is of the second order in the step. Inside
// the ring the plate carries its pressure alone (Q = q r / 2), and the
// regular solution is the polynomial
//   slope = k0 r + b r^3,  curvature = k0 + 3 b r^2,  w = w0 + k0 r^2 / 2 + b r^4 / 4,
// b = q / (16 D), k0 the centre's curvature, found here from the state.
case_state central_span(const case_plan& plan, const case_loads& loads, const case_state& y,
                        double end) {
    const double b = loads.pressure / (plan.rigidity * 16.0);
    const double r = y.radius;
    const double k0 = y.curvature - ((b * 3.0) * (r * r));
    case_state next;
    next.radius = end;
    next.slope = (k0 * end) + (b * ((end * end) * end));
    next.curvature = k0 + ((b * 3.0) * (end * end));
    const double squares = (end * end) - (r * r);
    const double fourths = ((end * end) * (end * end)) - ((r * r) * (r * r));
    next.deflection = y.deflection + (((k0 * 0.5) * squares) + ((b * 0.25) * fourths));
    return next;
}

// A step of h from `y`, its end radius h + r as the resident solver adds it;
// a ring strictly inside it splits it in two at the ring. In a solid plate's
// central span the step is the regular solution's.
case_state advance(const case_plan& plan, const case_loads& loads, const case_state& y,
                   double h) {
    double end = h + y.radius;
    // Inward steps towards a solid plate's centre end there, not a rounding
    // error beside it.
    if (plan.solid && std::fabs(end) <= std::fabs(h) * 1e-9) end = 0;
    const bool central = in_central_span(plan, y.radius) && in_central_span(plan, end);
    if (central) return central_span(plan, loads, y, end);
    if (plan.has_ring) {
        const double c = plan.ring_radius;
        if ((y.radius < c && c < end) || (end < c && c < y.radius)) {
            const case_state at_ring = in_central_span(plan, y.radius)
                                           ? central_span(plan, loads, y, c)
                                           : rk4(plan, loads, y, c - y.radius, c);
            return in_central_span(plan, end) ? central_span(plan, loads, at_ring, end)
                                              : rk4(plan, loads, at_ring, end - c, end);
        }
    }
    return rk4(plan, loads, y, h, end);
}

case_state integrate(const case_plan& plan, const case_loads& loads, case_state y) {
    for (std::int32_t i = 0; i < plan.step_count; ++i) y = advance(plan, loads, y, plan.step);
    return y;
}

// The start state of the integration for the free value `free_value`: the
// slope where the start edge leaves it free (its curvature then from Mr =
// the edge moment), else the curvature.
case_state start_state(const case_plan& plan, const end_condition& from, double free_value,
                       double moment) {
    case_state s{plan.from_radius, 0, 0, free_value};
    if (!holds_slope(from)) {
        s.slope = free_value;
        s.curvature = -(((plan.poisson_ratio * free_value) / plan.from_radius) +
                        (moment / plan.rigidity));
    }
    return s;
}

// What the end condition misses by: the slope where it is held, else
// (nu slope / r + curvature) + M / D, zero when Mr = -D (curvature + nu slope
// / r) is the edge moment M.
double end_target(const case_plan& plan, const end_condition& to, const case_state& y,
                  double moment) {
    if (holds_slope(to)) return y.slope;
    return (((y.slope * plan.poisson_ratio) / y.radius) + y.curvature) +
           (moment / plan.rigidity);
}

// The two ends of the integration in the order it runs, and the forces of the
// spans with the loads that are known.
struct case_layout {
    end_condition from, to;
    double inner = 0, outer = 0;
};

case_layout layout_of(const plate_case& c, double start_radius, double end_radius) {
    case_layout out;
    out.inner = std::min(start_radius, end_radius);
    out.outer = std::max(start_radius, end_radius);
    end_condition inner;
    if (out.inner == 0) {
        inner.centre = true;
    } else {
        inner.support = *c.inner_edge;
        inner.moment = c.inner_moment;
    }
    const end_condition outer{false, c.outer_edge, c.outer_moment};
    // A solid plate runs from its centre; an annular one from its start radius.
    const bool from_inner = out.inner == 0 || start_radius < end_radius;
    out.from = from_inner ? inner : outer;
    out.to = from_inner ? outer : inner;
    return out;
}

// The span forces with every known load: F = (the force across the inner
// edge) - q pi b^2, the ring's force added outside the ring. The inner
// edge's force is its own load on a free or guided edge, 0 at a solid
// plate's centre, everything else with the sign changed on a supported inner
// edge whose outer edge is not, and is left to the superposition (0 here)
// when both are supported.
case_loads known_loads(const plate_case& c, const case_layout& layout) {
    const double q = c.pressure;
    const double b = layout.inner, a = layout.outer;
    const bool inner_holds = b != 0 && holds_deflection(*c.inner_edge);
    case_loads loads;
    loads.pressure = q;
    if (inner_holds && !holds_deflection(c.outer_edge)) {
        const double on_disc = (q * plate_pi) * (a * a);
        loads.span_force[0] = -((on_disc + c.ring_force) + c.outer_force);
        loads.span_force[1] = -(on_disc + c.outer_force);
        return loads;
    }
    const double across_inner = inner_holds || b == 0 ? 0.0 : c.inner_force;
    loads.span_force[0] = across_inner - ((q * plate_pi) * (b * b));
    loads.span_force[1] = loads.span_force[0] + c.ring_force;
    return loads;
}

// The free start value and, with both edges supported, the inner support's
// force, that meet the far end's conditions.
struct free_values {
    double start = 0;
    double inner_support = 0;
};

free_values solve_free_values(const case_plan& plan, const case_layout& layout,
                              const case_loads& loads) {
    const bool two_supports = holds_w(layout.from) && holds_w(layout.to);
    // The loads alone, the unit free value alone, the unit inner force alone.
    const case_state with_loads =
        integrate(plan, loads, start_state(plan, layout.from, 0.0, layout.from.moment));
    const case_loads none;
    const case_state with_value = integrate(plan, none, start_state(plan, layout.from, 1.0, 0.0));
    const double t_loads = end_target(plan, layout.to, with_loads, layout.to.moment);
    const double t_value = end_target(plan, layout.to, with_value, 0.0);
    free_values out;
    if (!two_supports) {
        out.start = -(t_loads / t_value);
    } else {
        case_loads unit;
        unit.span_force[0] = unit.span_force[1] = 1.0;
        const case_state with_force =
            integrate(plan, unit, start_state(plan, layout.from, 0.0, 0.0));
        const double t_force = end_target(plan, layout.to, with_force, 0.0);
        const double det = t_value * with_force.deflection - t_force * with_value.deflection;
        out.start = (t_force * with_loads.deflection - t_loads * with_force.deflection) / det;
        out.inner_support = (t_loads * with_value.deflection - t_value * with_loads.deflection) / det;
    }
    if (!std::isfinite(out.start) || !std::isfinite(out.inner_support)) {
        throw plate_error(exit_failed,
                          "the case's edge conditions could not be met: the superposition's "
                          "system is singular or its values are not finite");
    }
    return out;
}

}  // namespace

std::shared_ptr<const case_plan> plan_case(const plate_case& c,
                                           const case_dimensions& parameters) {
    const std::vector<std::string> problems =
        case_problems(c, parameters.start_radius, parameters.end_radius);
    if (!problems.empty()) {
        std::string message = "the case cannot be solved:";
        for (const std::string& problem : problems) message += "\n  " + problem;
        throw plate_error(exit_usage, message);
    }
    auto plan = std::make_shared<case_plan>();
    plan->poisson_ratio = parameters.poisson_ratio;
    plan->rigidity = parameters.rigidity;
    plan->thickness = parameters.thickness;
    plan->step_count = step_count_for(parameters.interval_count);
    const case_layout layout = layout_of(c, parameters.start_radius, parameters.end_radius);
    plan->solid = layout.inner == 0;
    plan->has_ring = c.ring_force != 0;
    plan->ring_radius = c.ring_radius;
    plan->reversed = plan->solid && parameters.end_radius == 0;
    plan->from_radius = plan->reversed ? 0.0 : parameters.start_radius;
    const double to_radius = plan->reversed ? parameters.start_radius : parameters.end_radius;
    plan->step = (to_radius - plan->from_radius) / static_cast<double>(plan->step_count);
    if (plan->step_count <= 0) {
        throw plate_error(exit_usage, "a case job needs an interval_count of 1 or more");
    }
    // A solid plate's central span reaches the ring, or the rim.
    if (plan->solid) {
        plan->central_radius =
            plan->has_ring ? c.ring_radius : std::numeric_limits<double>::infinity();
    }
    case_loads loads = known_loads(c, layout);
    const free_values found = solve_free_values(*plan, layout, loads);
    loads.span_force[0] = loads.span_force[0] + found.inner_support;
    loads.span_force[1] = loads.span_force[1] + found.inner_support;
    plan->loads = loads;
    plan->start = start_state(*plan, layout.from, found.start, layout.from.moment);
    if (!holds_w(layout.from)) {
        plan->deflection_shift = integrate(*plan, plan->loads, plan->start).deflection;
    }
    plan->far_edge_zero = holds_w(layout.from) && holds_w(layout.to);
    return plan;
}

case_state case_step_from(const case_plan& plan, const case_state& from, double step) {
    return advance(plan, plan.loads, from, step);
}

double case_row_step(const case_plan& plan) { return plan.reversed ? -plan.step : plan.step; }

plate_job_record case_row_record(const case_plan& plan) {
    plate_job_record record{};
    record.poisson_ratio = plan.poisson_ratio;
    record.rigidity = plan.rigidity;
    record.thickness = plan.thickness;
    record.pi = plate_pi;
    record.step = case_row_step(plan);
    record.start_radius = plan.reversed ? plan.from_radius + plan.step * plan.step_count
                                        : plan.from_radius;
    return record;
}

namespace {

// The row of a state. At a solid plate's centre the slope over the radius is
// taken at its limit, the curvature (slope = curvature r there): Mr and Mt
// are both -D (1 + nu) w'' at the centre, as the closed forms give.
result_row derive_case_row(const plate_job_record& record, const case_state& y, double w,
                           bool sampled) {
    if (y.radius != 0) return derive_row(record, y.radius, w, y.slope, y.curvature, sampled);
    result_row row = derive_row(record, 1.0, w, y.curvature, y.curvature, sampled);
    row.radius = y.radius;
    row.slope = y.slope;
    if (sampled) row.pitch_error = (y.slope * record.thickness) * 0.5;
    return row;
}

table_row case_table_row(const result_row& row, bool sampled, const plate_section& section) {
    if (row.radius != 0) return row_with_stresses(row, sampled, section);
    result_row limit = row;
    limit.radius = 1.0;
    limit.slope = row.curvature;
    table_row out = row_with_stresses(limit, sampled, section);
    out.radius = row.radius;
    out.slope = row.slope;
    return out;
}

}  // namespace

table_row case_row_at(const case_plan& plan, const case_state& y) {
    const plate_job_record record = case_row_record(plan);
    return case_table_row(derive_case_row(record, y, y.deflection, true), true,
                          {plan.poisson_ratio, plan.rigidity, plan.thickness});
}

namespace {

// Hands the rows over in the table's order, each with its derived quantities
// and, when asked, its text.
class row_handover {
public:
    row_handover(const case_plan& plan, const case_row_receiver& receive, bool with_text)
        : plan_(plan), receive_(receive), with_text_(with_text), record_(case_row_record(plan)),
          section_{plan.poisson_ratio, plan.rigidity, plan.thickness} {}

    // `last` is the table's final row, which holds no pitch error.
    void hand(const case_state& y, bool last) {
        double w = plan_.deflection_shift == 0 ? y.deflection : y.deflection - plan_.deflection_shift;
        if (last && plan_.far_edge_zero) w = 0;
        const bool sampled = !last;
        const result_row row = derive_case_row(record_, y, w, sampled);
        if (sampled) record_.pitch_error = row.pitch_error;
        std::size_t size = 0;
        if (with_text_) size = format_row_text(text_, row, sampled);
        receive_(case_table_row(row, sampled, section_), with_text_ ? text_ : nullptr, size);
    }

private:
    const case_plan& plan_;
    const case_row_receiver& receive_;
    bool with_text_;
    plate_job_record record_;
    plate_section section_;
    char text_[result_row_buffer_size];
};

constexpr int steps_a_row = 10;

// The rows from the start of the integration, each row's state handed to
// `visit` with its index.
template <typename Visit>
void walk_rows(const case_plan& plan, case_state y, std::int64_t first, std::int64_t count,
               std::int64_t last_row, const Visit& visit) {
    for (std::int64_t i = first; i < first + count; ++i) {
        visit(i, y);
        if (i == last_row) break;
        for (int s = 0; s < steps_a_row; ++s) y = advance(plan, plan.loads, y, plan.step);
    }
}

// Rows from the rim to the centre: the integration outward, its states kept
// every `chunk` rows, then each chunk integrated again from its kept state
// and handed over backwards. Memory grows with the square root of the rows.
void hand_reversed(const case_plan& plan, std::int64_t last_row, row_handover& handover) {
    const std::int64_t chunk =
        std::max<std::int64_t>(64, static_cast<std::int64_t>(std::sqrt(double(last_row + 1))));
    std::vector<case_state> kept;
    walk_rows(plan, plan.start, 0, last_row + 1, last_row,
              [&](std::int64_t i, const case_state& y) {
                  if (i % chunk == 0) kept.push_back(y);
              });
    std::vector<case_state> rows;
    for (std::size_t k = kept.size(); k-- > 0;) {
        const std::int64_t first = static_cast<std::int64_t>(k) * chunk;
        rows.clear();
        walk_rows(plan, kept[k], first, std::min(chunk, last_row + 1 - first), last_row,
                  [&](std::int64_t, const case_state& y) { rows.push_back(y); });
        for (std::size_t j = rows.size(); j-- > 0;) {
            case_state y = rows[j];
            // The rim: its supported edge's deflection 0 before the shift.
            handover.hand(y, first + static_cast<std::int64_t>(j) == 0);
        }
    }
}

}  // namespace

void stream_case_rows(const case_plan& plan, const case_row_receiver& receive, bool with_text) {
    row_handover handover(plan, receive, with_text);
    const std::int64_t last_row = plan.step_count / steps_a_row;
    if (plan.reversed) {
        hand_reversed(plan, last_row, handover);
        return;
    }
    walk_rows(plan, plan.start, 0, last_row + 1, last_row,
              [&](std::int64_t i, const case_state& y) { handover.hand(y, i == last_row); });
}

}  // namespace plate
