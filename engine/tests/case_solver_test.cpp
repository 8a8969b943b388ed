// Case jobs solved by superposition: against the resident solver's jobs that
// describe the same plate, against the closed forms of solid plates, and
// what the edges must give (a deflection of exactly 0 where the plate is
// supported, Mr equal to the edge moment where it is free), the ring's split
// step, the rows of a solid plate in either order, and the refusals.
#include "engine/case_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/plate_case.h"
#include "engine/parameter_study.h"
#include "engine/plate_error.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "support/test_files.h"

namespace {

using plate::edge_support;
using plate::plate_case;

constexpr double modulus = 206000, nu = 0.3, thickness = 3;
const double rigidity = modulus * thickness * thickness * thickness / (12 * (1 - nu * nu));

std::string nine_lines(int load_type, int boundary_type, double load, double start, double end,
                       int intervals) {
    const auto text = [](double v) { return plate::shortest_text(v); };
    return plate_test::parameter_file(std::to_string(load_type), std::to_string(boundary_type),
                                      "206000", "0.3", "3", text(load), text(start), text(end),
                                      std::to_string(intervals));
}

plate::prepared_job case_job(const plate_case& c, double start, double end, int intervals) {
    plate::prepared_job job = plate::prepare_job_file(nine_lines(0, 0, 0, start, end, intervals));
    job.parameters.case_job = c;
    return job;
}

plate_case edges(edge_support inner, edge_support outer) {
    plate_case c;
    c.inner_edge = inner;
    c.outer_edge = outer;
    return c;
}

// The largest difference of two tables' columns, relative to each column's
// largest magnitude in `a`: w, slope, curvature, Mr, sigma_t.
double table_difference(const std::vector<plate::table_row>& a,
                        const std::vector<plate::table_row>& b) {
    EXPECT_EQ(a.size(), b.size());
    double largest[5] = {}, worst[5] = {};
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        EXPECT_EQ(a[i].radius, b[i].radius) << "row " << i;
        const double x[5] = {a[i].deflection, a[i].slope, a[i].curvature, a[i].moment,
                             a[i].tangential_stress};
        const double y[5] = {b[i].deflection, b[i].slope, b[i].curvature, b[i].moment,
                             b[i].tangential_stress};
        for (int c = 0; c < 5; ++c) {
            largest[c] = std::max(largest[c], std::fabs(x[c]));
            worst[c] = std::max(worst[c], std::fabs(x[c] - y[c]));
        }
    }
    double out = 0;
    for (int c = 0; c < 5; ++c) out = std::max(out, worst[c] / largest[c]);
    return out;
}

// The resident solver's boundary types 0 and 2 shoot a linear end condition
// to rounding in their ten iterations: the same plate as a case job agrees
// with them row for row, radius for radius. (Type 1's iteration converges
// linearly and leaves an error of its own, about 1e-5 here.)
TEST(CaseSolver, AgreesWithTheResidentSolversJobsOfTheSamePlate) {
    const double q = 0.1, force = 1000, b = 10, a = 50, pi = 3.14159265358979;
    struct equivalent {
        const char* name;
        int load_type, boundary_type;
        double load, start, end;
        plate_case c;
    };
    std::vector<equivalent> cases;
    plate_case c = edges(edge_support::free, edge_support::clamped);
    c.inner_force = force;
    cases.push_back({"outer clamped, inner free, force", 0, 2, force, a, b, c});
    c = edges(edge_support::clamped, edge_support::free);
    c.outer_force = -force;  // the force crosses every circle: the outer edge gives it back
    cases.push_back({"inner clamped, outer free, force", 0, 2, force, b, a, c});
    c = edges(edge_support::guided, edge_support::clamped);
    c.inner_force = force;
    cases.push_back({"outer clamped, inner guided, force", 0, 0, force, a, b, c});
    c = edges(edge_support::free, edge_support::clamped);
    c.pressure = q;
    c.inner_force = q * pi * b * b;  // the uniform load's hub
    cases.push_back({"outer clamped, inner free, loaded hub", 1, 2, q, a, b, c});
    c = edges(edge_support::clamped, edge_support::free);
    c.pressure = q;
    c.outer_force = -q * pi * a * a;
    cases.push_back({"inner clamped, outer free, loaded hub", 1, 2, q, b, a, c});
    for (const equivalent& e : cases) {
        SCOPED_TRACE(e.name);
        const plate::solved_job resident = plate::solve_job(
            nine_lines(e.load_type, e.boundary_type, e.load, e.start, e.end, 400));
        const plate::solved_job as_case = plate::solve_job(case_job(e.c, e.start, e.end, 400));
        EXPECT_LT(table_difference(resident.rows, as_case.rows), 1e-12);
    }
}

// A solid plate under pressure: w(0) = (5 + nu) q a^4 / (64 (1 + nu) D) and
// sigma_r(0) = 3 (3 + nu) q a^2 / (8 h^2) on a simply supported rim;
// q a^4 / (64 D) and, at the rim, 3 q a^2 / (4 h^2) on a clamped one. The
// rows from the rim to the centre are the rows from the centre reversed.
TEST(CaseSolver, SolidPlatesMeetTheClosedFormsInEitherOrder) {
    const double q = 0.1, a = 50, h = thickness;
    for (const edge_support rim : {edge_support::simply_supported, edge_support::clamped}) {
        SCOPED_TRACE(plate::edge_support_name(rim));
        plate_case c;
        c.outer_edge = rim;
        c.pressure = q;
        const bool ss = rim == edge_support::simply_supported;
        const double w = ss ? (5 + nu) * q * std::pow(a, 4) / (64 * (1 + nu) * rigidity)
                            : q * std::pow(a, 4) / (64 * rigidity);
        const double sigma = ss ? 3 * (3 + nu) * q * a * a / (8 * h * h) : 3 * q * a * a / (4 * h * h);
        const plate::summarized_job out = plate::solve_and_summarize(case_job(c, 0, a, 1000));
        EXPECT_NEAR(out.summary.max_abs_w, w, 1e-9 * w);
        EXPECT_NEAR(out.summary.max_abs_sigma_r, sigma, 1e-8 * sigma);
        EXPECT_EQ(out.summary.r_at_max_abs_w, 0.0);
        const std::vector<plate::table_row>& rows = out.job.rows;
        EXPECT_EQ(rows.back().deflection, 0.0);  // the supported rim
        // At the centre Mr = Mt: the slope over the radius at its limit.
        EXPECT_TRUE(std::isfinite(rows.front().moment));
        EXPECT_EQ(rows.front().moment, rows.front().tangential_moment);

        const plate::solved_job inward = plate::solve_job(case_job(c, a, 0, 1000));
        ASSERT_EQ(inward.rows.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const plate::table_row& x = rows[rows.size() - 1 - i];
            const plate::table_row& y = inward.rows[i];
            ASSERT_EQ(plate_test::bits(x.radius), plate_test::bits(y.radius)) << i;
            ASSERT_EQ(plate_test::bits(x.deflection), plate_test::bits(y.deflection)) << i;
            ASSERT_EQ(plate_test::bits(x.moment), plate_test::bits(y.moment)) << i;
            ASSERT_EQ(plate_test::bits(x.tangential_stress), plate_test::bits(y.tangential_stress));
        }
        EXPECT_FALSE(inward.rows.back().sampled);
        EXPECT_EQ(inward.rows.back().radius, 0.0);
    }
}

// Each edge meets its own conditions: w exactly 0 on a supported edge
// (both of them where both are), slope 0 where it is held, Mr the edge
// moment where it is not.
TEST(CaseSolver, EveryEdgeMeetsItsConditions) {
    struct edge_case {
        edge_support inner, outer;
        double inner_moment, outer_moment;
    };
    const edge_case table[] = {
        {edge_support::simply_supported, edge_support::simply_supported, 200, -300},
        {edge_support::clamped, edge_support::simply_supported, 0, 150},
        {edge_support::clamped, edge_support::clamped, 0, 0},
        {edge_support::free, edge_support::simply_supported, 250, 0},
        {edge_support::guided, edge_support::clamped, 0, 0},
        {edge_support::simply_supported, edge_support::free, 0, 100},
        {edge_support::simply_supported, edge_support::guided, -80, 0},
    };
    for (const edge_case& e : table) {
        for (const bool outward : {true, false}) {
            plate_case c = edges(e.inner, e.outer);
            c.pressure = 0.05;
            c.ring_force = 700;
            c.ring_radius = 27.3;
            c.inner_moment = e.inner_moment;
            c.outer_moment = e.outer_moment;
            SCOPED_TRACE(std::string(plate::edge_support_name(e.inner)) + " / " +
                         plate::edge_support_name(e.outer) + (outward ? " outward" : " inward"));
            const plate::solved_job out =
                plate::solve_job(case_job(c, outward ? 12 : 48, outward ? 48 : 12, 200));
            const plate::table_row& inner = outward ? out.rows.front() : out.rows.back();
            const plate::table_row& outer = outward ? out.rows.back() : out.rows.front();
            const auto check = [&](const plate::table_row& row, edge_support s, double moment) {
                const double scale = 1e-9 * std::max(1.0, std::fabs(row.moment));
                if (plate::holds_deflection(s)) {
                    EXPECT_EQ(row.deflection, 0.0);
                }
                if (s == edge_support::clamped || s == edge_support::guided) {
                    EXPECT_NEAR(row.slope, 0.0, 1e-15);
                } else {
                    EXPECT_NEAR(row.moment, moment, scale);
                }
            };
            check(inner, e.inner, e.inner_moment);
            check(outer, e.outer, e.outer_moment);
        }
    }
}

// A ring inside a step is met by two steps, one to it and one from it: the
// solution does not jump as the ring moves off a step's end by a hair.
TEST(CaseSolver, ARingBetweenTwoStepsIsMetAsExactlyAsOneOnAStep) {
    plate_case c = edges(edge_support::free, edge_support::simply_supported);
    c.ring_force = 2000;
    c.ring_radius = 30;  // a step's end with 10 to 50 in 400 steps
    const plate::solved_job on_step = plate::solve_job(case_job(c, 10, 50, 40));
    c.ring_radius = 30 + 1e-9;
    const plate::solved_job beside = plate::solve_job(case_job(c, 10, 50, 40));
    EXPECT_LT(table_difference(on_step.rows, beside.rows), 1e-9);
    c.ring_radius = 30.05;  // half a step on: far off, should the split be missing
    const plate::solved_job fine = plate::solve_job(case_job(c, 10, 50, 4000));
    const plate::solved_job coarse = plate::solve_job(case_job(c, 10, 50, 40));
    EXPECT_NEAR(coarse.rows.front().deflection, fine.rows.front().deflection,
                1e-7 * std::fabs(fine.rows.front().deflection));
}

// The error estimate of a case job has no shooting part; its discretisation
// part covers the difference from a finer table.
TEST(CaseSolver, ErrorEstimateIsTheStepsAlone) {
    plate_case c = edges(edge_support::free, edge_support::clamped);
    c.pressure = 0.1;
    c.ring_force = 500;
    c.ring_radius = 20.02;
    const plate::error_estimate e = plate::estimate_error(case_job(c, 10, 50, 20));
    ASSERT_TRUE(e.available) << e.unavailable;
    EXPECT_TRUE(e.superposition);
    EXPECT_EQ(e.w.shooting, 0.0);
    const double w20 = plate::solve_job(case_job(c, 10, 50, 20)).rows.front().deflection;
    const double fine = plate::solve_job(case_job(c, 10, 50, 2000)).rows.front().deflection;
    EXPECT_GE(e.w.estimated, std::fabs(w20 - fine) * 0.5);
    EXPECT_LE(e.w.estimated, std::fabs(w20 - fine) * 2 + 1e-15);
    EXPECT_NE(plate::accuracy_block(e, plate::unit_system::n_mm).find("superposition"),
              std::string::npos);
}

// What cannot be solved is refused, each reason naming what is wrong; the
// solver refuses it too (status 2), should a caller skip the checks.
TEST(CaseSolver, RefusesWhatCannotBeSolved) {
    struct refusal {
        const char* what;
        plate_case c;
        double start, end;
        const char* named;
    };
    plate_case c;
    std::vector<refusal> table;
    c = edges(edge_support::free, edge_support::guided);
    table.push_back({"no support", c, 10, 50, "no edge is supported"});
    c = edges(edge_support::free, edge_support::simply_supported);
    c.ring_force = 100;
    c.ring_radius = 60;
    table.push_back({"ring outside", c, 10, 50, "ring_radius 60 is not strictly between"});
    c.ring_radius = 0;
    table.push_back({"ring without radius", c, 10, 50, "ring_force needs the ring_radius"});
    c = edges(edge_support::clamped, edge_support::free);
    c.inner_force = 100;
    table.push_back({"force on a clamped edge", c, 10, 50, "inner_force 100 on a clamped inner"});
    c = edges(edge_support::free, edge_support::simply_supported);
    c.outer_force = 100;
    table.push_back({"force on a supported edge", c, 10, 50, "outer_force 100 on a simply_supported"});
    c = edges(edge_support::guided, edge_support::simply_supported);
    c.inner_moment = 5;
    table.push_back({"moment on a guided edge", c, 10, 50, "inner_moment 5 on a guided inner"});
    c = edges(edge_support::free, edge_support::clamped);
    c.outer_moment = 5;
    table.push_back({"moment on a clamped edge", c, 10, 50, "outer_moment 5 on a clamped outer"});
    c = plate_case{};
    c.outer_edge = edge_support::clamped;
    c.inner_force = 100;
    table.push_back({"centre force", c, 0, 50, "ring_force at a small ring_radius"});
    c = edges(edge_support::free, edge_support::clamped);
    table.push_back({"inner edge on a solid plate", c, 50, 0, "a solid plate has no inner edge"});
    c = plate_case{};
    c.outer_edge = edge_support::clamped;
    table.push_back({"annular plate, no inner edge", c, 10, 50, "inner_edge is missing"});
    c.pressure = std::nan("");
    table.push_back({"not finite", c, 0, 50, "pressure nan is not a finite number"});
    for (const refusal& r : table) {
        SCOPED_TRACE(r.what);
        const std::vector<std::string> problems = plate::case_problems(r.c, r.start, r.end);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(r.named), std::string::npos) << problems[0];
        try {
            plate::solve_job(case_job(r.c, r.start, r.end, 10));
            ADD_FAILURE() << "solved";
        } catch (const plate::plate_error& e) {
            EXPECT_EQ(e.status(), plate::exit_usage);
            EXPECT_NE(std::string(e.what()).find(r.named), std::string::npos);
        }
    }
    plate_case fine = edges(edge_support::free, edge_support::simply_supported);
    fine.ring_force = 100;
    fine.ring_radius = 20;
    EXPECT_TRUE(plate::case_problems(fine, 10, 50).empty());
}

}  // namespace
