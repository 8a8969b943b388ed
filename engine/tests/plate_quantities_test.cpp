// The surface stresses of a row: against the closed forms of the plate for
// every load and edge type that shoots, and bit for bit against their
// formulas in the grouping the rows are computed in, NaNs included.
#include "engine/plate_quantities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "support/closed_form.h"
#include "support/test_files.h"

namespace {

using plate_test::bits;
using plate_test::real;

// ---- Against the closed forms ----

struct exact_case {
    const char* name;
    std::int32_t load_type, boundary_type;
    double bound;  // of each column's error, relative to its largest magnitude
};

void PrintTo(const exact_case& c, std::ostream* out) { *out << c.name; }

// The worked example's plate (E 206000, h 3, r 10 to 50) with this load and
// these edges: P = 1000 or q = 0.01.
plate_test::exact_plate plate_of(const exact_case& c) {
    plate_test::exact_plate p{c.load_type, c.boundary_type, 0.3};
    p.load = c.load_type == 1 ? 0.01 : 1000;
    return p;
}

std::string parameter_file_of(const plate_test::exact_plate& p, int interval_count) {
    return plate_test::exact_plate_file(p, interval_count);
}

// One column's largest |row - closed form| over the rows, and its largest
// |closed form|.
struct column_error {
    real worst = 0, largest = 0;
    void take(double value, real exact) {
        worst = std::max(worst, std::fabs(value - exact));
        largest = std::max(largest, std::fabs(exact));
    }
    double relative() const { return static_cast<double>(worst / largest); }
};

class AgainstTheClosedForm : public ::testing::TestWithParam<exact_case> {};

// At N = 2000 each stress column agrees with its closed form to 1e-6 of the
// column's largest magnitude; von Mises and Tresca are taken from the exact
// sigma_r and sigma_t. A simply supported start (type 1) keeps the residual
// of its ten linear Newton steps, which no step removes (accuracy.md: about
// 5e-6 at nu 0.3): its slope at r0, where Mr is zero and Mt carries the
// stress, is off by 2.7e-6, so its stresses are held to 5e-6.
TEST_P(AgainstTheClosedForm, EveryStressColumnAgreesAtTwoThousandIntervals) {
    const plate_test::exact_plate p = plate_of(GetParam());
    const plate::solved_job job = plate::solve_job(parameter_file_of(p, 2000));
    ASSERT_EQ(2001u, job.rows.size());
    const plate_test::closed_form exact(p);
    column_error mr, mt, st, vm, tresca;
    for (const plate::table_row& row : job.rows) {
        const real r = row.radius;
        const real sr = exact.stress(r);
        const real t = exact.tangential_stress(r);
        mr.take(row.moment, exact.moment(r));
        mt.take(row.tangential_moment, exact.tangential_moment(r));
        st.take(row.tangential_stress, t);
        vm.take(row.von_mises, std::sqrt(sr * sr - sr * t + t * t));
        tresca.take(row.tresca, std::max({std::fabs(sr), std::fabs(t), std::fabs(sr - t)}));
    }
    std::printf("%s: Mt %.3e sigma_t %.3e sigma_vm %.3e sigma_tresca %.3e (Mr %.3e)\n",
                GetParam().name, mt.relative(), st.relative(), vm.relative(), tresca.relative(),
                mr.relative());
    const double bound = GetParam().bound;
    EXPECT_LT(mt.relative(), bound);
    EXPECT_LT(st.relative(), bound);
    EXPECT_LT(vm.relative(), bound);
    EXPECT_LT(tresca.relative(), bound);
}

INSTANTIATE_TEST_SUITE_P(
    EveryShootingEdge, AgainstTheClosedForm,
    ::testing::Values(exact_case{"force_clamped_guided", 0, 0, 1e-6},
                      exact_case{"force_supported_guided", 0, 1, 5e-6},
                      exact_case{"force_clamped_free", 0, 2, 1e-6},
                      exact_case{"pressure_clamped_guided", 1, 0, 1e-6},
                      exact_case{"pressure_supported_guided", 1, 1, 5e-6},
                      exact_case{"pressure_clamped_free", 1, 2, 1e-6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The grouping, bit for bit ----

// The worked example's plate section: nu 0.3, its rigidity, h 3.
const plate::plate_section section{0.3, 509340.65934065933, 3};

struct row_case {
    const char* name;
    double radius, slope, curvature, radial_stress;
    // The grouping matters here: the same formulas grouped otherwise give
    // other bits of Mt, sigma_t and sigma_vm.
    bool grouping_shows;
};

void PrintTo(const row_case& c, std::ostream* out) { *out << c.name; }

double tangential_moment_of(const row_case& c) {
    return -(((c.curvature * section.poisson_ratio) + (c.slope / c.radius)) * section.rigidity);
}
double tangential_stress_of(double mt) {
    return (mt * 6.0) / (section.thickness * section.thickness);
}
double von_mises_of(double r, double t) { return std::sqrt(((r * r) - (r * t)) + (t * t)); }

// The same quantity as equal algebra, grouped otherwise.
double tangential_moment_distributed(const row_case& c) {
    return -(((c.curvature * section.poisson_ratio) * section.rigidity) +
             ((c.slope / c.radius) * section.rigidity));
}

// Bits equal, or both NaN (whose sign and payload the operations choose).
void expect_same(double want, double got, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else {
        EXPECT_EQ(bits(want), bits(got)) << what << ": " << want << " against " << got;
    }
}

class SurfaceStresses : public ::testing::TestWithParam<row_case> {};

TEST_P(SurfaceStresses, AreTheFormulasInTheirGroupingBitForBit) {
    const row_case c = GetParam();
    const double mt = tangential_moment_of(c);
    const double st = tangential_stress_of(mt);
    const double r = c.radial_stress;
    const double vm = von_mises_of(r, st);
    const double tresca = std::isnan(r) || std::isnan(st)
                              ? plate::not_computed
                              : std::max({std::fabs(r), std::fabs(st), std::fabs(r - st)});

    const plate::surface_stresses s =
        plate::surface_stresses_at(c.radius, c.slope, c.curvature, c.radial_stress, section);
    expect_same(mt, s.tangential_moment, "Mt");
    expect_same(st, s.tangential_stress, "sigma_t");
    expect_same(vm, s.von_mises, "sigma_vm");
    expect_same(tresca, s.tresca, "sigma_tresca");

    // A row of the core's table gives the same, from its own fields.
    const result_row core{c.radius, -0.25, c.slope, c.curvature, 7.5, c.radial_stress, 0.125};
    for (const bool sampled : {true, false}) {
        const plate::table_row row = plate::row_with_stresses(core, sampled, section);
        expect_same(mt, row.tangential_moment, "row Mt");
        expect_same(st, row.tangential_stress, "row sigma_t");
        expect_same(vm, row.von_mises, "row sigma_vm");
        expect_same(tresca, row.tresca, "row sigma_tresca");
        EXPECT_EQ(sampled ? 0.125 : 0.0, row.pitch_error);
    }

    if (c.grouping_shows) {
        EXPECT_NE(bits(mt), bits(tangential_moment_distributed(c))) << "Mt";
        EXPECT_NE(bits(st), bits(mt * (6.0 / (section.thickness * section.thickness))));
        EXPECT_NE(bits(st), bits((mt * 6.0) / section.thickness / section.thickness));
        EXPECT_NE(bits(vm), bits(std::sqrt(((r * r) + (st * st)) - (r * st)))) << "sigma_vm";
    }
}

TEST(SurfaceStresses, ANanStressGivesNanEquivalents) {
    const double nan = plate::not_computed;
    // A NaN radial stress: the tangential ones are still the row's own.
    const plate::surface_stresses radial = plate::surface_stresses_at(10, -0.002, 1e-5, nan, section);
    EXPECT_TRUE(std::isfinite(radial.tangential_moment));
    EXPECT_TRUE(std::isfinite(radial.tangential_stress));
    EXPECT_TRUE(std::isnan(radial.von_mises));
    EXPECT_TRUE(std::isnan(radial.tresca));
    // A NaN curvature: a NaN tangential stress, whatever the radial one.
    const plate::surface_stresses tangential =
        plate::surface_stresses_at(10, -0.002, nan, -149.3, section);
    EXPECT_TRUE(std::isnan(tangential.tangential_moment));
    EXPECT_TRUE(std::isnan(tangential.tangential_stress));
    EXPECT_TRUE(std::isnan(tangential.von_mises));
    EXPECT_TRUE(std::isnan(tangential.tresca));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SurfaceStresses,
    ::testing::Values(
        // sigma_r and sigma_t of opposite signs: Tresca is their difference.
        row_case{"opposite_signs", 10, -0.002, -0.00034, -149.9, true},
        row_case{"same_signs_radial_largest", 10, -0.002, 1e-5, -149.3, true},
        row_case{"tangential_largest", 40, -0.0011587864061025227, 9.452519187584698e-05, 1.5,
                 false},
        // A clamped edge: no slope, Mt = nu Mr.
        row_case{"clamped_edge", 10, 0, -0.00036762450038512113, 124.83073694395873, false},
        row_case{"flat", 30, 0, 0, 0, false},
        row_case{"infinite_radial_stress", 20, -0.0017, -6e-05, HUGE_VAL, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
