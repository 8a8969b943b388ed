// Case jobs against their closed forms (plate_closed_form.h), the closed form
// itself first held to the resident solver's jobs that it reproduces.
#include "plate_closed_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/maxima_error.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "support/test_files.h"

namespace {

using plate::edge_support;
using plate_test::case_closed_form;
using plate_test::real;

constexpr real pi = 3.141592653589793238462643383279502884L;

std::string text_of(double value) {
    char out[40];
    std::snprintf(out, sizeof out, "%.17g", value);
    return out;
}

// A steel plate 3 mm thick, as the worked example's.
const plate_test::plate_material steel{206000, 0.3, 3};

std::string parameter_file_of(int load_type, int boundary_type, double load, double start,
                              double end, int interval_count,
                              const plate_test::plate_material& m = steel) {
    return plate_test::parameter_file(
        std::to_string(load_type), std::to_string(boundary_type), text_of(m.elastic_modulus),
        text_of(m.poisson_ratio), text_of(m.thickness), text_of(load), text_of(start),
        text_of(end), std::to_string(interval_count));
}

// ---------------------------------------------------------------------------
// The resident solver's jobs as cases. Its equation carries Q(r) 2 pi r = P
// (load type 0) or q pi r^2 (type 1) across every circle. Its start edge is
// held (clamped for boundary types 0 and 2, simply supported for 1) and its
// end edge has zero slope (0, 1: guided) or zero moment (2: free), and takes
// what the load term leaves over: from an inner start the outer edge carries
// -P, or -q pi a^2 (the pressure's whole total, the hole included, since the
// inner support takes q pi b^2); from an outer start the inner edge carries
// P, or q pi b^2, the load the hole would have carried.

struct protocol_job {
    int load_type, boundary_type;
    double start, end;
};

plate::plate_case case_of(const protocol_job& j, double load) {
    const edge_support held =
        j.boundary_type == 1 ? edge_support::simply_supported : edge_support::clamped;
    const edge_support far = j.boundary_type == 2 ? edge_support::free : edge_support::guided;
    const double inner = std::min(j.start, j.end), outer = std::max(j.start, j.end);
    plate::plate_case c;
    if (j.load_type == 1) c.pressure = load;
    if (j.start < j.end) {
        c.inner_edge = held;
        c.outer_edge = far;
        c.outer_force = j.load_type == 1 ? -static_cast<double>(pi * load * outer * outer) : -load;
    } else {
        c.outer_edge = held;
        c.inner_edge = far;
        c.inner_force = j.load_type == 1 ? static_cast<double>(pi * load * inner * inner) : load;
    }
    return c;
}

void PrintTo(const protocol_job& j, std::ostream* out) {
    *out << "load_type " << j.load_type << " boundary_type " << j.boundary_type << " r "
         << j.start << " to " << j.end;
}

std::vector<protocol_job> protocol_jobs() {
    std::vector<protocol_job> jobs;
    for (int load_type : {0, 1}) {
        for (int boundary_type : {0, 1, 2}) {
            jobs.push_back({load_type, boundary_type, 10, 50});
            jobs.push_back({load_type, boundary_type, 50, 10});
        }
    }
    return jobs;
}

double load_of(const protocol_job& j) { return j.load_type == 1 ? 0.01 : 1000; }

// The largest |row - exact| of a column over the rows, and the column's
// largest exact magnitude.
struct column_error {
    double error = 0, largest = 0;
    double relative() const { return error / largest; }
};

column_error error_of(const std::vector<plate::table_row>& rows,
                      const std::function<double(const plate::table_row&)>& column,
                      const std::function<real(real)>& exact) {
    real largest = 0, error = 0;
    for (const plate::table_row& row : rows) {
        const real truth = exact(row.radius);
        largest = std::max(largest, std::fabs(truth));
        error = std::max(error, std::fabs(column(row) - truth));
    }
    return {static_cast<double>(error), static_cast<double>(largest)};
}

struct column_errors {
    column_error w, slope, curvature, mr, sigma_r, sigma_t;
};

column_errors errors_of(const std::vector<plate::table_row>& rows, const case_closed_form& exact) {
    column_errors e;
    e.w = error_of(rows, [](const auto& r) { return r.deflection; },
                   [&](real r) { return exact.deflection(r); });
    e.slope = error_of(rows, [](const auto& r) { return r.slope; },
                       [&](real r) { return exact.slope(r); });
    e.curvature = error_of(rows, [](const auto& r) { return r.curvature; },
                           [&](real r) { return exact.curvature(r); });
    e.mr = error_of(rows, [](const auto& r) { return r.moment; },
                    [&](real r) { return exact.radial_moment(r); });
    e.sigma_r = error_of(rows, [](const auto& r) { return r.stress; },
                         [&](real r) { return exact.radial_stress(r); });
    e.sigma_t = error_of(rows, [](const auto& r) { return r.tangential_stress; },
                         [&](real r) { return exact.tangential_stress(r); });
    return e;
}

// The error within the job's estimate of it, give or take rounding.
::testing::AssertionResult within_estimate(const char* column, const column_error& actual,
                                           const plate::column_error& estimate) {
    if (actual.error <= estimate.estimated * 1.01 + 1e-12 * actual.largest) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << column << ": error " << actual.error
                                         << " beyond its estimate " << estimate.estimated;
}

std::string protocol_name(const ::testing::TestParamInfo<protocol_job>& info) {
    const protocol_job& j = info.param;
    return std::string(j.load_type == 1 ? "pressure" : "force") + "_type" +
           std::to_string(j.boundary_type) + (j.start < j.end ? "_from_inner" : "_from_outer");
}

class ClosedFormOfAProtocolJob : public ::testing::TestWithParam<protocol_job> {};

// The closed form reproduces the resident solver's jobs row by row: to
// rounding where the start edge is clamped, and within the shooting residual
// of boundary type 1 (its ten Newton iterations leave about nu^10 of the
// start value's error) and the job's own estimate of it.
TEST_P(ClosedFormOfAProtocolJob, AgreesRowByRow) {
    const protocol_job& j = GetParam();
    const double load = load_of(j);
    const plate::prepared_job prepared = plate::prepare_job_file(
        parameter_file_of(j.load_type, j.boundary_type, load, j.start, j.end, 1000));
    const plate::solved_job job = plate::solve_job(prepared);
    const case_closed_form exact(case_of(j, load), j.start, j.end, steel);
    const column_errors e = errors_of(job.rows, exact);
    std::printf("relative: w %.2e slope %.2e curvature %.2e Mr %.2e sigma_r %.2e sigma_t %.2e\n",
                e.w.relative(), e.slope.relative(), e.curvature.relative(), e.mr.relative(),
                e.sigma_r.relative(), e.sigma_t.relative());
    const double tolerance = j.boundary_type == 1 ? 5e-5 : 1e-11;
    for (const column_error& c : {e.w, e.slope, e.curvature, e.mr, e.sigma_r, e.sigma_t}) {
        EXPECT_LT(c.relative(), tolerance);
    }
    const plate::error_estimate estimate = plate::estimate_error(prepared);
    ASSERT_TRUE(estimate.available) << estimate.unavailable;
    EXPECT_TRUE(within_estimate("w", e.w, estimate.w));
    EXPECT_TRUE(within_estimate("slope", e.slope, estimate.slope));
    EXPECT_TRUE(within_estimate("Mr", e.mr, estimate.mr));
    EXPECT_TRUE(within_estimate("sigma_r", e.sigma_r, estimate.sigma_r));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ClosedFormOfAProtocolJob, ::testing::ValuesIn(protocol_jobs()),
                         protocol_name);

// ---------------------------------------------------------------------------
// The closed form against the textbook formulas of solid plates, which the
// resident solver's jobs cannot reach.

::testing::AssertionResult close_to(real actual, real expected) {
    if (std::fabs(actual - expected) <= 1e-15L * std::fabs(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << static_cast<double>(actual) << " against "
                                         << static_cast<double>(expected);
}

// Under a pressure q, rim radius a: simply supported, w(0) = (5 + nu) q a^4 /
// (64 (1 + nu) D) and sigma_r = sigma_t = 3 (3 + nu) q a^2 / (8 h^2) at the
// centre; clamped, w(0) = q a^4 / (64 D), sigma_r(a) = -3 q a^2 / (4 h^2),
// sigma_t(a) = nu sigma_r(a), and 3 (1 + nu) q a^2 / (8 h^2) at the centre.
TEST(ClosedForm, SolidPlatesUnderPressure) {
    const real q = 0.1L, a = 50, h = steel.thickness, nu = steel.poisson_ratio;
    const real d = real(steel.elastic_modulus) * h * h * h / (12 * (1 - nu * nu));
    plate::plate_case c;
    c.outer_edge = edge_support::simply_supported;
    c.pressure = 0.1;
    const case_closed_form supported(c, 0, 50, steel);
    EXPECT_TRUE(close_to(supported.deflection(0), (5 + nu) * q * a * a * a * a / (64 * (1 + nu) * d)));
    EXPECT_TRUE(close_to(supported.radial_stress(0), 3 * (3 + nu) * q * a * a / (8 * h * h)));
    EXPECT_TRUE(close_to(supported.tangential_stress(0), supported.radial_stress(0)));
    EXPECT_TRUE(close_to(supported.largest_abs_deflection().value, supported.deflection(0)));
    EXPECT_TRUE(close_to(supported.largest_abs_radial_stress().value, supported.radial_stress(0)));
    EXPECT_LT(std::fabs(supported.deflection(50)), 1e-18L);
    EXPECT_LT(std::fabs(supported.radial_moment(50)), 1e-15L);
    c.outer_edge = edge_support::clamped;
    const case_closed_form clamped(c, 50, 0, steel);
    EXPECT_TRUE(close_to(clamped.deflection(0), q * a * a * a * a / (64 * d)));
    EXPECT_TRUE(close_to(clamped.radial_stress(50), -3 * q * a * a / (4 * h * h)));
    EXPECT_TRUE(close_to(clamped.tangential_stress(50), nu * clamped.radial_stress(50)));
    EXPECT_TRUE(close_to(clamped.radial_stress(0), 3 * (1 + nu) * q * a * a / (8 * h * h)));
    EXPECT_TRUE(close_to(clamped.largest_abs_radial_stress().value, 3 * q * a * a / (4 * h * h)));
    EXPECT_EQ(50, clamped.largest_abs_radial_stress().radius);
    EXPECT_LT(std::fabs(clamped.slope(50)), 1e-18L);
}

// An edge moment M on a simply supported solid plate bends it uniformly:
// Mr = Mt = M everywhere and w = M (a^2 - r^2) / (2 D (1 + nu)).
TEST(ClosedForm, SolidPlateUnderAnEdgeMoment) {
    const real m = 30, a = 50, h = steel.thickness, nu = steel.poisson_ratio;
    const real d = real(steel.elastic_modulus) * h * h * h / (12 * (1 - nu * nu));
    plate::plate_case c;
    c.outer_edge = edge_support::simply_supported;
    c.outer_moment = 30;
    const case_closed_form exact(c, 0, 50, steel);
    for (real r : {0.0L, 7.5L, 25.0L, 50.0L}) {
        EXPECT_TRUE(close_to(exact.radial_moment(r), m));
        EXPECT_TRUE(close_to(exact.tangential_moment(r), m));
        EXPECT_TRUE(r == a ||
                    close_to(exact.deflection(r), m * (a * a - r * r) / (2 * d * (1 + nu))));
    }
}

// The supports of a plate held at both edges take all the load between
// them: a pressure and a ring force on a plate simply supported inside and
// clamped outside, in either direction of its radii.
TEST(ClosedForm, SupportsTakeTheLoad) {
    plate::plate_case c;
    c.inner_edge = edge_support::simply_supported;
    c.outer_edge = edge_support::clamped;
    c.pressure = 0.1;
    c.ring_force = -300;
    c.ring_radius = 32;
    const real applied = pi * 0.1L * (50 * 50 - 15 * 15) - 300;
    for (const auto& radii : {std::pair<double, double>{15, 50}, {50, 15}}) {
        const case_closed_form exact(c, radii.first, radii.second, steel);
        EXPECT_LT(std::fabs(exact.inner_reaction() + exact.outer_reaction() + applied),
                  1e-15L * applied);
        EXPECT_LT(exact.inner_reaction(), 0);
        EXPECT_LT(exact.outer_reaction(), 0);
        EXPECT_LT(std::fabs(exact.deflection(15)) + std::fabs(exact.deflection(50)), 1e-18L);
    }
}

// ---------------------------------------------------------------------------
// Case jobs against the closed form.

struct closed_case {
    std::string name;
    plate::plate_case loads;
    double start, end;
};

void PrintTo(const closed_case& c, std::ostream* out) { *out << c.name; }

constexpr double outer_radius = 50;
constexpr double pressure = 0.1;   // N/mm^2
constexpr double force = 1000;     // N, along a whole edge or ring
constexpr int interval_count = 1000;

plate::prepared_job case_job(const closed_case& c, int intervals = interval_count) {
    plate::prepared_job job =
        plate::prepare_job_file(parameter_file_of(0, 0, 1000, c.start, c.end, intervals));
    job.parameters.case_job = c.loads;
    return job;
}

plate::plate_case edges(std::optional<edge_support> inner, edge_support outer) {
    plate::plate_case c;
    c.inner_edge = inner;
    c.outer_edge = outer;
    return c;
}

// The ten annular plates of the engineering handbooks' table of maximum
// stress k q a^2 / h^2 (or k P / h^2) and deflection k1 q a^4 / (E h^3) (or
// k1 P a^2 / (E h^3)) at a/b = 1.25 to 5, in the handbooks' order; P is the
// total force along the inner edge, q the pressure on the face:
//    1  outer simply supported, inner free,      P on the inner edge
//    2  outer free, inner simply supported,      q
//    3  outer free, inner clamped,               q
//    4  outer simply supported, inner guided,    q  (inner edge fixed to a hub that moves)
//    5  outer guided, inner clamped,             q
//    6  outer clamped, inner guided,             P on the inner edge (through the hub)
//    7  outer simply supported, inner free,      q
//    8  outer simply supported, inner guided,    P on the inner edge (through the hub)
//    9  outer clamped, inner free,               P on the inner edge
//   10  outer clamped, inner free,               q
struct handbook_case {
    const char* name;
    edge_support inner, outer;
    bool by_pressure;  // else P on the inner edge
};

const handbook_case handbook_cases[10] = {
    {"case1_ss_free_edge_force", edge_support::free, edge_support::simply_supported, false},
    {"case2_free_ss_pressure", edge_support::simply_supported, edge_support::free, true},
    {"case3_free_clamped_pressure", edge_support::clamped, edge_support::free, true},
    {"case4_ss_guided_pressure", edge_support::guided, edge_support::simply_supported, true},
    {"case5_guided_clamped_pressure", edge_support::clamped, edge_support::guided, true},
    {"case6_clamped_guided_edge_force", edge_support::guided, edge_support::clamped, false},
    {"case7_ss_free_pressure", edge_support::free, edge_support::simply_supported, true},
    {"case8_ss_guided_edge_force", edge_support::guided, edge_support::simply_supported, false},
    {"case9_clamped_free_edge_force", edge_support::free, edge_support::clamped, false},
    {"case10_clamped_free_pressure", edge_support::free, edge_support::clamped, true},
};

const double handbook_ratios[] = {1.25, 1.5, 2, 3, 4, 5};

std::vector<closed_case> handbook_plates() {
    std::vector<closed_case> plates;
    for (const handbook_case& h : handbook_cases) {
        for (std::size_t i = 0; i < std::size(handbook_ratios); ++i) {
            plate::plate_case loads = edges(h.inner, h.outer);
            (h.by_pressure ? loads.pressure : loads.inner_force) = h.by_pressure ? pressure : force;
            std::string ratio = text_of(handbook_ratios[i]);
            std::replace(ratio.begin(), ratio.end(), '.', '_');
            const double inner = outer_radius / handbook_ratios[i];
            // Every other ratio integrates from the outer edge inward.
            const bool inward = i % 2 == 1;
            plates.push_back({std::string(h.name) + "_ratio" + ratio, loads,
                              inward ? outer_radius : inner, inward ? inner : outer_radius});
        }
    }
    return plates;
}

// Every load that an inner free, outer simply supported plate can take.
plate::plate_case combined_loads() {
    plate::plate_case c = edges(edge_support::free, edge_support::simply_supported);
    c.pressure = pressure;
    c.inner_force = force / 2;
    c.ring_force = -0.8 * force;
    c.ring_radius = 30;
    c.inner_moment = 20;
    c.outer_moment = -30;
    return c;
}

// Plates under several loads at once: an annular one under every load it
// can take, and a solid one under a pressure and a ring force against it.
std::vector<closed_case> combined_plates() {
    plate::plate_case solid = edges(std::nullopt, edge_support::clamped);
    solid.pressure = -pressure;
    solid.ring_force = 2 * force;
    solid.ring_radius = 12.5;
    return {{"combined_annular", combined_loads(), 50, 10}, {"combined_solid_clamped", solid, 0, 50}};
}

// Plates held at both edges, ring loads, edge moments, solid plates, and
// every load at once.
std::vector<closed_case> other_plates() {
    const edge_support ss = edge_support::simply_supported, clamped = edge_support::clamped,
                       free = edge_support::free;
    std::vector<closed_case> plates;
    const auto add = [&](const char* name, plate::plate_case loads, double start, double end) {
        plates.push_back({name, loads, start, end});
    };
    plate::plate_case c = edges(ss, ss);
    c.pressure = pressure;
    add("both_simply_supported_pressure", c, 20, 50);
    c = edges(clamped, clamped);
    c.pressure = pressure;
    add("both_clamped_pressure", c, 50, 20);
    c = edges(clamped, ss);
    c.pressure = pressure;
    add("inner_clamped_outer_ss_pressure", c, 10, 50);
    c = edges(ss, clamped);
    c.ring_force = force;
    c.ring_radius = 35;
    add("inner_ss_outer_clamped_ring", c, 50, 15);
    c = edges(free, ss);
    c.ring_force = force;
    c.ring_radius = 30;
    add("inner_free_outer_ss_ring", c, 10, 50);
    c = edges(free, ss);
    c.inner_moment = 50;
    add("inner_free_outer_ss_inner_moment", c, 10, 50);
    c = edges(clamped, free);
    c.outer_moment = -40;
    add("inner_clamped_outer_free_outer_moment", c, 50, 20);
    c = edges(std::nullopt, ss);
    c.pressure = pressure;
    add("solid_ss_pressure", c, 0, 50);
    c = edges(std::nullopt, clamped);
    c.pressure = pressure;
    add("solid_clamped_pressure", c, 50, 0);
    c = edges(std::nullopt, ss);
    c.ring_force = force;
    c.ring_radius = 20;
    add("solid_ss_ring", c, 50, 0);
    c = edges(std::nullopt, clamped);
    c.ring_force = force;
    c.ring_radius = 35;
    add("solid_clamped_ring", c, 0, 50);
    c = edges(std::nullopt, ss);
    c.outer_moment = 30;
    add("solid_ss_edge_moment", c, 0, 50);
    for (const closed_case& combined : combined_plates()) plates.push_back(combined);
    return plates;
}

class CaseAgainstClosedForm : public ::testing::TestWithParam<closed_case> {};

std::string case_name(const ::testing::TestParamInfo<closed_case>& info) {
    return info.param.name;
}

// The case job at N = 1000: its largest |w|, |sigma_r| and |sigma_t| over the
// plate agree with the closed form's to 1e-6, and the estimate of their
// error covers the difference.
TEST_P(CaseAgainstClosedForm, MaximaAgreeWithinTheirEstimate) {
    const plate::prepared_job job = case_job(GetParam());
    const plate::summarized_job solved = plate::solve_and_summarize(job);
    const case_closed_form exact(job.parameters);
    const plate::summary_error estimate = plate::estimate_summary_error(job);
    ASSERT_TRUE(estimate.available) << estimate.unavailable;
    namespace q = plate::summary_quantity_index;
    const struct {
        const char* name;
        int quantity;
        case_closed_form::extreme truth;
    } maxima[] = {
        {"w", q::max_abs_w, exact.largest_abs_deflection()},
        {"sigma_r", q::max_abs_sigma_r, exact.largest_abs_radial_stress()},
        {"sigma_t", q::max_abs_sigma_t, exact.largest_abs_tangential_stress()},
    };
    for (const auto& m : maxima) {
        const double numeric = plate::summary_quantity(solved.summary, m.quantity);
        const double truth = static_cast<double>(m.truth.value);
        const double difference = static_cast<double>(std::fabs(numeric - m.truth.value));
        const double estimated = estimate.error[static_cast<std::size_t>(m.quantity)];
        std::printf("%-8s %.9g at %.6g, exact %.9Lg at %.6Lg: relative %.2e, estimated %.2e "
                    "(%.2f of the difference)\n",
                    m.name, numeric, plate::summary_quantity(solved.summary, m.quantity + 1),
                    m.truth.value, m.truth.radius, difference / truth, estimated / truth,
                    estimated / difference);
        EXPECT_LT(difference, 1e-6 * truth) << m.name;
        EXPECT_GE(estimated, difference)
            << m.name << ": the estimate " << estimated << " does not cover the error";
    }
}

// Row by row, every column agrees with the closed form: to 1e-10 of its
// largest magnitude (measured below 1e-11).
TEST_P(CaseAgainstClosedForm, RowsAgree) {
    const plate::prepared_job job = case_job(GetParam());
    const plate::solved_job solved = plate::solve_job(job);
    const column_errors e = errors_of(solved.rows, case_closed_form(job.parameters));
    std::printf("relative: w %.2e slope %.2e curvature %.2e Mr %.2e sigma_r %.2e sigma_t %.2e\n",
                e.w.relative(), e.slope.relative(), e.curvature.relative(), e.mr.relative(),
                e.sigma_r.relative(), e.sigma_t.relative());
    const double tolerance = 1e-10;
    for (const column_error& c : {e.w, e.slope, e.curvature, e.mr, e.sigma_r, e.sigma_t}) {
        EXPECT_LT(c.relative(), tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Handbook, CaseAgainstClosedForm, ::testing::ValuesIn(handbook_plates()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Plates, CaseAgainstClosedForm, ::testing::ValuesIn(other_plates()),
                         case_name);

// The columns of a row, by number, for comparing tables column by column.
constexpr int row_columns = 7;
double column_value(const plate::table_row& row, int column) {
    const double values[row_columns] = {row.deflection, row.slope,  row.curvature,
                                        row.moment,     row.stress, row.tangential_moment,
                                        row.tangential_stress};
    return values[column];
}

// The same plate with each of its loads alone.
std::vector<plate::plate_case> separate_loads(const plate::plate_case& all) {
    plate::plate_case none = all;
    none.pressure = none.inner_force = none.outer_force = none.ring_force = 0;
    none.ring_radius = none.inner_moment = none.outer_moment = 0;
    std::vector<plate::plate_case> parts;
    const auto part = [&](auto set) {
        plate::plate_case p = none;
        set(p);
        parts.push_back(p);
    };
    if (all.pressure != 0) part([&](auto& p) { p.pressure = all.pressure; });
    if (all.inner_force != 0) part([&](auto& p) { p.inner_force = all.inner_force; });
    if (all.outer_force != 0) part([&](auto& p) { p.outer_force = all.outer_force; });
    if (all.ring_force != 0) {
        part([&](auto& p) {
            p.ring_force = all.ring_force;
            p.ring_radius = all.ring_radius;
        });
    }
    if (all.inner_moment != 0) part([&](auto& p) { p.inner_moment = all.inner_moment; });
    if (all.outer_moment != 0) part([&](auto& p) { p.outer_moment = all.outer_moment; });
    return parts;
}

class CombinedLoad : public ::testing::TestWithParam<closed_case> {};

// A plate's rows under several loads are the sums of its rows under each
// alone, to rounding. The steps differ where a ring splits one (and a solid
// plate's exactly solved central span ends at the ring), so the tables are
// taken where the steps' own error is below rounding, N = 1000: their 10000
// steps each round, and the sums are held to 2000 units in the last place of
// the column's largest magnitude in any of the tables (measured: below 500;
// a part missing or doubled is off by its whole size).
constexpr int sum_intervals = 1000;
constexpr double sum_ulps = 2000;

TEST_P(CombinedLoad, IsTheSumOfItsLoads) {
    const closed_case& c = GetParam();
    const std::vector<plate::table_row> all = plate::solve_job(case_job(c, sum_intervals)).rows;
    std::vector<std::vector<plate::table_row>> parts;
    for (const plate::plate_case& loads : separate_loads(c.loads)) {
        parts.push_back(plate::solve_job(case_job({c.name, loads, c.start, c.end}, sum_intervals)).rows);
        ASSERT_EQ(all.size(), parts.back().size());
    }
    ASSERT_GE(parts.size(), 2u);
    for (int column = 0; column < row_columns; ++column) {
        double largest = 0, difference = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            double sum = 0;
            largest = std::max(largest, std::fabs(column_value(all[i], column)));
            for (const auto& rows : parts) {
                EXPECT_EQ(all[i].radius, rows[i].radius);
                sum += column_value(rows[i], column);
                largest = std::max(largest, std::fabs(column_value(rows[i], column)));
            }
            difference = std::max(difference, std::fabs(column_value(all[i], column) - sum));
        }
        const double ulps = difference / (largest * std::numeric_limits<double>::epsilon());
        std::printf("column %d: %.0f units in the last place of %.6g\n", column, ulps, largest);
        EXPECT_LE(ulps, sum_ulps) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(Plates, CombinedLoad, ::testing::ValuesIn(combined_plates()), case_name);

class CaseOfAProtocolJob : public ::testing::TestWithParam<protocol_job> {};

// A case that describes a resident solver's job gives its rows: to 1e-11 of
// each column's largest magnitude where the job's start edge is clamped (the
// same steps of the same equation: measured below 1e-13); with
// boundary type 1, whose ten Newton iterations leave a residual, within the
// job's own estimate of its error.
TEST_P(CaseOfAProtocolJob, AgreesRowByRow) {
    const protocol_job& j = GetParam();
    const double load = load_of(j);
    const plate::prepared_job protocol = plate::prepare_job_file(
        parameter_file_of(j.load_type, j.boundary_type, load, j.start, j.end, interval_count));
    const std::vector<plate::table_row> expected = plate::solve_job(protocol).rows;
    const std::vector<plate::table_row> rows =
        plate::solve_job(case_job({"protocol", case_of(j, load), j.start, j.end})).rows;
    ASSERT_EQ(expected.size(), rows.size());
    plate::error_estimate estimate;
    if (j.boundary_type == 1) estimate = plate::estimate_error(protocol);
    const double estimated[row_columns] = {estimate.w.estimated, estimate.slope.estimated, 0,
                                           estimate.mr.estimated, estimate.sigma_r.estimated};
    for (int column = 0; column < row_columns; ++column) {
        double largest = 0, difference = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(expected[i].radius, rows[i].radius, 1e-12 * outer_radius);
            largest = std::max(largest, std::fabs(column_value(expected[i], column)));
            difference = std::max(difference, std::fabs(column_value(expected[i], column) -
                                                        column_value(rows[i], column)));
        }
        std::printf("column %d: relative %.2e\n", column, difference / largest);
        if (j.boundary_type != 1) {
            EXPECT_LE(difference, 1e-11 * largest) << "column " << column;
        } else if (estimated[column] > 0) {
            EXPECT_LE(difference, 1.01 * estimated[column] + 1e-9 * largest) << "column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, CaseOfAProtocolJob, ::testing::ValuesIn(protocol_jobs()),
                         protocol_name);

}  // namespace
