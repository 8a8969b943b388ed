// The commands that act on the error estimate, held to the closed forms:
// --tolerance gives a table within the tolerance and refuses what no
// interval count reaches; --accuracy says the estimate; design finds the
// thickness and the load that the closed form gives for a limit on sigma-r.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ctl_test_support.h"
#include "support/closed_form.h"

using ctl_test::run_ctl;
using ctl_test::with;

namespace {

using plate_test::real;

std::vector<std::string> set_of(const plate_test::exact_plate& p, bool with_thickness = true) {
    std::vector<std::string> set = {"--set",
                                    "load_type=" + std::to_string(p.load_type),
                                    "boundary_type=" + std::to_string(p.boundary_type),
                                    "elastic_modulus=206000",
                                    "poisson_ratio=" + std::to_string(p.poisson_ratio),
                                    "load=" + std::string(p.load_type == 1 ? "0.01" : "1000"),
                                    "start_radius=10",
                                    "end_radius=50"};
    if (with_thickness) set.push_back("thickness=3");
    return set;
}

plate_test::exact_plate plate(std::int32_t load_type, std::int32_t boundary_type, double nu) {
    plate_test::exact_plate p{load_type, boundary_type, nu};
    p.load = load_type == 1 ? 0.01 : 1000;
    return p;
}

std::vector<std::vector<double>> csv_numbers(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<double> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) {
            cells.push_back(cell.empty() ? 0.0 : std::strtod(cell.c_str(), nullptr));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The largest error of w, Mr and sigma-r in a CSV table, each relative to the
// closed form's largest magnitude over the rows.
double largest_relative_error(const std::string& csv, const plate_test::exact_plate& p) {
    const plate_test::closed_form exact(p);
    real worst[3] = {0, 0, 0}, largest[3] = {0, 0, 0};
    for (const std::vector<double>& row : csv_numbers(csv)) {
        const real r = row[0];
        const real values[3] = {row[1], row[4], row[5]};
        const real exacts[3] = {exact.deflection(r), exact.moment(r), exact.stress(r)};
        for (int c = 0; c < 3; ++c) {
            worst[c] = std::max(worst[c], std::fabs(values[c] - exacts[c]));
            largest[c] = std::max(largest[c], std::fabs(exacts[c]));
        }
    }
    double relative = 0;
    for (int c = 0; c < 3; ++c) relative = std::max(relative, static_cast<double>(worst[c] / largest[c]));
    return relative;
}

struct tolerance_case {
    const char* name;
    plate_test::exact_plate p;
    const char* tolerance;
};

void PrintTo(const tolerance_case& c, std::ostream* out) { *out << c.name; }

class ToleranceMet : public ::testing::TestWithParam<tolerance_case> {};

TEST_P(ToleranceMet, TheTableIsWithinItAgainstTheClosedForm) {
    const tolerance_case& c = GetParam();
    ctl_test::temp_dir dir;
    const auto solved =
        run_ctl(with({"solve", "--format", "csv", "--tolerance", c.tolerance}, set_of(c.p)), dir.path());
    ASSERT_EQ(0, solved.status) << solved.err;
    EXPECT_NE(std::string::npos, solved.err.find("meets --tolerance")) << solved.err;
    const double tolerance = std::strtod(c.tolerance, nullptr);
    const double error = largest_relative_error(solved.out, c.p);
    EXPECT_LE(error, tolerance) << solved.err;
    // Doubling from 10 stops at the first count that meets it: half of it
    // would not have, so the error is not far below the tolerance.
    EXPECT_GT(error, tolerance / 64) << solved.err;
}

INSTANTIATE_TEST_SUITE_P(
    ClampedStarts, ToleranceMet,
    ::testing::Values(tolerance_case{"force_clamped_guided_1e-8", plate(0, 0, 0.3), "1e-8"},
                      tolerance_case{"pressure_clamped_guided_1e-10", plate(1, 0, 0.3), "1e-10"},
                      tolerance_case{"force_moment_free_1e-10", plate(0, 2, 0.3), "1e-10"},
                      tolerance_case{"pressure_moment_free_1e-7", plate(1, 2, 0.45), "1e-7"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Type 1's ten linear iterations leave about 6e-6 at nu 0.3: a tolerance
// below that is refused, one above it met at the first count tried.
TEST(Tolerance, RefusesASupportedStartBelowItsShootingError) {
    ctl_test::temp_dir dir;
    const auto refused =
        run_ctl(with({"solve", "--format", "csv", "--tolerance", "1e-6"}, set_of(plate(0, 1, 0.3))),
                dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("", refused.out);
    EXPECT_NE(std::string::npos, refused.err.find("no interval count removes")) << refused.err;

    const auto met =
        run_ctl(with({"solve", "--format", "csv", "--tolerance", "2e-5"}, set_of(plate(0, 1, 0.3))),
                dir.path());
    ASSERT_EQ(0, met.status) << met.err;
    EXPECT_LE(largest_relative_error(met.out, plate(0, 1, 0.3)), 2e-5);
}

TEST(Tolerance, RefusesACountBeyondTheSolversLimit) {
    ctl_test::temp_dir dir;
    const auto refused = run_ctl(
        with({"solve", "--tolerance", "1e-3"}, with(set_of(plate(0, 0, 0.3)), {"interval_count=200000000"})),
        dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("214748364")) << refused.err;
}

TEST(Accuracy, SolveSaysEachColumnsErrorAndWhichPartDominates) {
    ctl_test::temp_dir dir;
    const auto clamped = run_ctl(
        with({"solve", "--accuracy"}, with(set_of(plate(0, 0, 0.3)), {"interval_count=4"})), dir.path());
    ASSERT_EQ(0, clamped.status) << clamped.err;
    for (const char* column : {"  w ", "  slope ", "  Mr ", "  sigma_r "}) {
        EXPECT_NE(std::string::npos, clamped.err.find(column)) << clamped.err;
    }
    EXPECT_NE(std::string::npos, clamped.err.find("1.6e-06 of its largest magnitude, discretisation"))
        << clamped.err;
    const auto supported = run_ctl(
        with({"solve", "--accuracy"}, with(set_of(plate(0, 1, 0.3)), {"interval_count=40"})), dir.path());
    ASSERT_EQ(0, supported.status) << supported.err;
    EXPECT_NE(std::string::npos, supported.err.find("6.1e-06 of its largest magnitude, shooting"))
        << supported.err;
    // The table is the one solve prints without it.
    const auto plain =
        run_ctl(with({"solve"}, with(set_of(plate(0, 1, 0.3)), {"interval_count=40"})), dir.path());
    EXPECT_EQ(plain.out, supported.out);
}

TEST(Accuracy, SweepAddsTheEstimateColumnsWithUnits) {
    ctl_test::temp_dir dir;
    const auto swept = run_ctl(with({"sweep", "--accuracy", "--vary", "interval_count=4,40"},
                                    set_of(plate(1, 2, 0.3))),
                               dir.path());
    ASSERT_EQ(0, swept.status) << swept.err;
    EXPECT_NE(std::string::npos,
              swept.out.find(",est_err_w [mm],est_err_Mr [N*mm/mm],est_err_sigma_r [N/mm^2],status\n"))
        << swept.out;
    const auto rows = csv_numbers(swept.out);
    ASSERT_EQ(2u, rows.size());
    ASSERT_EQ(20u, rows[0].size());  // interval_count, 18 quantities, the status (read as 0)
    // Four times the intervals, about 4^4 times smaller: est_err_w.
    EXPECT_GT(rows[0][16] / rows[1][16], 1e4);
    const auto plain = run_ctl(with({"sweep", "--vary", "interval_count=4,40"}, set_of(plate(1, 2, 0.3))),
                               dir.path());
    EXPECT_EQ(std::string::npos, plain.out.find("est_err")) << plain.out;
}

// Each case at its own count: the finer the tolerance, the more intervals;
// a case of type 1 below its shooting error gets a status of its own, with
// the count the search reached, the study goes on and its summary is whole,
// and the sweep ends with status 1.
TEST(Tolerance, SweepChoosesEachCasesCountAndMarksTheUnreachable) {
    ctl_test::temp_dir dir;
    std::vector<std::string> set = set_of(plate(0, 0, 0.3));
    set.erase(std::find(set.begin(), set.end(), "boundary_type=0"));
    const auto swept = run_ctl(
        with({"sweep", "--tolerance", "3e-10", "--vary", "boundary_type=0,2"}, set), dir.path());
    ASSERT_EQ(0, swept.status) << swept.err;
    EXPECT_NE(std::string::npos, swept.err.find("--tolerance 3e-10: interval_count 40 to 80, the most in case 1 (boundary_type=0)"))
        << swept.err;
    const auto refused = run_ctl(
        with({"sweep", "--tolerance", "1e-7", "--vary", "boundary_type=1,0,1"}, set), dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("boundary_type=1: --tolerance 1e-07 cannot be met"))
        << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("2 of 3 cases could not meet --tolerance 1e-07"))
        << refused.err;
    // Every case has its row; the status is the last column.
    std::vector<std::string> statuses;
    std::istringstream rows(refused.out);
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line)) statuses.push_back(line.substr(line.rfind(',') + 1));
    ASSERT_EQ(3u, statuses.size()) << refused.out;
    EXPECT_EQ(0u, statuses[0].rfind("tolerance-not-met N=", 0)) << statuses[0];
    EXPECT_EQ("ok", statuses[1]);
    EXPECT_EQ(statuses[0], statuses[2]);
}

// sigma-r = 6 Mr / h^2 and Mr does not depend on h under a given load, so
// the thickness that gives sigma-r = 150 is sqrt(6 max|Mr| / 150).
TEST(Design, FindsTheClosedFormThicknessOnTheSafeSide) {
    ctl_test::temp_dir dir;
    const plate_test::exact_plate p = plate(0, 0, 0.3);
    const auto found = run_ctl(with({"design", "--find", "thickness", "--range", "1:10", "--limit",
                                     "max_abs_sigma_r<=150"},
                                    with(set_of(p, false), {"interval_count=40"})),
                               dir.path());
    ASSERT_EQ(0, found.status) << found.err;
    ASSERT_EQ(0u, found.out.rfind("thickness=", 0)) << found.out;
    const double h = std::strtod(found.out.c_str() + 10, nullptr);
    const plate_test::closed_form exact(p);
    real largest_moment = 0;
    for (int i = 0; i <= 40; ++i) {
        largest_moment = std::max(largest_moment, std::fabs(exact.moment(10 + real(i))));
    }
    const double h_exact = static_cast<double>(std::sqrt(6 * largest_moment / 150));
    // Within the precision 1e-6 and no thinner than the limit allows (the
    // table's own error at N = 40 is some 3e-10 of Mr).
    EXPECT_GE(h, h_exact * (1 - 1e-9)) << found.out;
    EXPECT_LE(h, h_exact * (1 + 1e-6 + 1e-9)) << found.out;
    EXPECT_NE(std::string::npos, found.out.find("\nmargin max_abs_sigma_r<=150\t")) << found.out;
    std::istringstream lines(found.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("max_abs_sigma_r\t", 0) == 0) {
            EXPECT_LE(std::strtod(line.c_str() + 16, nullptr), 150.0) << line;
        }
    }
}

// sigma-r grows with the load in proportion: the largest load for 150 is
// 1000 * 150 / sigma_r(1000).
TEST(Design, MaximizeFindsTheLargestLoad) {
    ctl_test::temp_dir dir;
    std::vector<std::string> set = set_of(plate(0, 0, 0.3));
    set.erase(std::find(set.begin(), set.end(), "load=1000"));
    const auto found =
        run_ctl(with({"design", "--find", "load", "--range", "100:5000", "--limit", "max_sigma_r<=150",
                      "--maximize"},
                     with(set, {"interval_count=40"})),
                dir.path());
    ASSERT_EQ(0, found.status) << found.err;
    ASSERT_EQ(0u, found.out.rfind("load=", 0)) << found.out;
    const double load = std::strtod(found.out.c_str() + 5, nullptr);
    const plate_test::closed_form exact(plate(0, 0, 0.3));
    const double most = static_cast<double>(150 / std::fabs(exact.stress(10)) * 1000);
    EXPECT_LE(load, most * (1 + 1e-9));
    EXPECT_GE(load, most * (1 - 1e-6 - 1e-9));
}

TEST(Design, ExitsOneWhenNoValueInTheRangeMeetsTheLimit) {
    ctl_test::temp_dir dir;
    const auto none = run_ctl(with({"design", "--find", "thickness", "--range", "1:2", "--limit",
                                    "max_abs_sigma_r<=150"},
                                   with(set_of(plate(0, 0, 0.3), false), {"interval_count=40"})),
                              dir.path());
    EXPECT_EQ(1, none.status);
    EXPECT_EQ("", none.out);
    EXPECT_NE(std::string::npos, none.err.find("max_abs_sigma_r<=150 fails at both ends")) << none.err;
}

// w goes with 1 - nu^2 on a clamped start: it rises to nu = 0 and falls
// again, so a limit on it is crossed twice, and both crossings are listed.
TEST(Design, WarnsOfAQuantityThatIsNotMonotonicWithEachCrossing) {
    ctl_test::temp_dir dir;
    std::vector<std::string> set = set_of(plate(0, 0, 0.3));
    set.erase(std::find(set.begin(), set.end(), "poisson_ratio=0.300000"));
    const auto found = run_ctl(with({"design", "--find", "poisson_ratio", "--range", "-0.45:0.45",
                                     "--limit", "max_abs_w<=0.052", "--maximize"},
                                    with(set, {"interval_count=40"})),
                               dir.path());
    ASSERT_EQ(0, found.status) << found.err;
    EXPECT_NE(std::string::npos, found.err.find("max_abs_w is not monotonic in poisson_ratio"))
        << found.err;
    EXPECT_NE(std::string::npos, found.err.find("and -0.28125: broken above")) << found.err;
    EXPECT_NE(std::string::npos, found.err.find("and 0.309375: met above")) << found.err;
    EXPECT_EQ(0u, found.out.rfind("poisson_ratio=0.45\n", 0)) << found.out;
}

TEST(Design, RefusesAnIntegerParameterAndAMalformedLimit) {
    ctl_test::temp_dir dir;
    const std::vector<std::string> set = with(set_of(plate(0, 0, 0.3), false), {"interval_count=40"});
    EXPECT_EQ(2, run_ctl(with({"design", "--find", "interval_count", "--range", "1:2", "--limit",
                               "max_abs_w<=1"},
                              set),
                         dir.path())
                     .status);
    const auto bad = run_ctl(
        with({"design", "--find", "thickness", "--range", "1:10", "--limit", "r_at_max_abs_w<=1"}, set),
        dir.path());
    EXPECT_EQ(2, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("cannot be limited")) << bad.err;
}

}  // namespace

namespace {

// The largest value over the whole span of one of the exact plate's
// quantities: a dense look, then a golden-section search around the best
// point (the quantities are smooth, with one peak near the best sample).
real exact_peak(const plate_test::exact_plate& p, real (*quantity)(const plate_test::closed_form&,
                                                                      real)) {
    const plate_test::closed_form exact(p);
    const real lo = std::min<real>(p.start_radius, p.end_radius);
    const real hi = std::max<real>(p.start_radius, p.end_radius);
    const int n = 4000;
    int best = 0;
    for (int i = 1; i <= n; ++i) {
        if (quantity(exact, lo + (hi - lo) * i / n) > quantity(exact, lo + (hi - lo) * best / n)) {
            best = i;
        }
    }
    real a = lo + (hi - lo) * std::max(best - 1, 0) / n;
    real b = lo + (hi - lo) * std::min(best + 1, n) / n;
    const real g = (std::sqrt(real(5)) - 1) / 2;
    for (int k = 0; k < 200; ++k) {
        const real c = b - g * (b - a), d = a + g * (b - a);
        if (quantity(exact, c) > quantity(exact, d)) {
            b = d;
        } else {
            a = c;
        }
    }
    return std::max({quantity(exact, (a + b) / 2), quantity(exact, lo), quantity(exact, hi)});
}

real abs_sigma_r(const plate_test::closed_form& e, real r) { return std::fabs(e.stress(r)); }
real abs_w(const plate_test::closed_form& e, real r) { return std::fabs(e.deflection(r)); }
real sigma_vm(const plate_test::closed_form& e, real r) {
    const real s = e.stress(r), t = e.tangential_stress(r);
    return std::sqrt(s * s - s * t + t * t);
}

// A design case: the plate, the quantity limited and its bound.
struct exact_design {
    const char* name;
    plate_test::exact_plate plate;  // its thickness is the one found
    const char* limit;
    real (*quantity)(const plate_test::closed_form&, real);
    double bound;
    double low, high;  // the range searched
};

// The thickness at which the exact plate's peak meets the bound: the peak
// falls as the plate thickens.
real exact_thickness(exact_design c) {
    real lo = c.low, hi = c.high;
    for (int k = 0; k < 80; ++k) {
        const real mid = (lo + hi) / 2;
        c.plate.thickness = static_cast<double>(mid);
        (exact_peak(c.plate, c.quantity) > c.bound ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

std::vector<std::string> set_args(const plate_test::exact_plate& p, int intervals) {
    char nu[32], e[32], load[32], r0[32], r1[32];
    std::snprintf(nu, sizeof nu, "%.17g", p.poisson_ratio);
    std::snprintf(e, sizeof e, "%.17g", p.elastic_modulus);
    std::snprintf(load, sizeof load, "%.17g", p.load);
    std::snprintf(r0, sizeof r0, "%.17g", p.start_radius);
    std::snprintf(r1, sizeof r1, "%.17g", p.end_radius);
    return {"--set", "load_type=" + std::to_string(p.load_type),
            "boundary_type=" + std::to_string(p.boundary_type), std::string("elastic_modulus=") + e,
            std::string("poisson_ratio=") + nu, std::string("load=") + load,
            std::string("start_radius=") + r0, std::string("end_radius=") + r1,
            "interval_count=" + std::to_string(intervals)};
}

void PrintTo(const exact_design& c, std::ostream* out) { *out << c.name; }

class DesignForTheExactPlate : public testing::TestWithParam<exact_design> {};

// The thickness design answers at N = 40 meets the limit for the plate's
// exact solution, peaks between the rows and the shooting's residual
// included, and lies within 1e-3 of the exact answer.
TEST_P(DesignForTheExactPlate, AnswersOnTheSafeSideAndClose) {
    const exact_design& c = GetParam();
    ctl_test::temp_dir dir;
    const auto designed =
        run_ctl(with({"design", "--find", "thickness", "--range",
                      std::to_string(c.low) + ":" + std::to_string(c.high), "--limit", c.limit},
                     set_args(c.plate, 40)),
                dir.path());
    ASSERT_EQ(0, designed.status) << designed.err;
    const std::string first = designed.out.substr(0, designed.out.find('\n'));
    ASSERT_EQ(0u, first.find("thickness=")) << designed.out;
    const double found = std::strtod(first.c_str() + 10, nullptr);
    const real exact = exact_thickness(c);
    EXPECT_GE(found, exact) << c.name << ": the exact plate at " << found << " breaks " << c.limit;
    EXPECT_LT((found - exact) / exact, 1e-3) << c.name << ": " << found << " against " << exact;
}

plate_test::exact_plate exact_plate_of(std::int32_t load_type, std::int32_t boundary_type, double e,
                                       double nu, double load, double r0, double r1) {
    plate_test::exact_plate p{load_type, boundary_type, nu};
    p.elastic_modulus = e;
    p.load = load;
    p.start_radius = r0;
    p.end_radius = r1;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignForTheExactPlate,
    testing::Values(
        // A free start edge, where sigma_t is the largest stress and sigma_r none.
        exact_design{"free_edge_von_mises", exact_plate_of(0, 1, 206000, 0.3, 200, 5, 40),
                     "max_sigma_vm<=200", sigma_vm, 200, 0.1, 10},
        // Its largest |sigma_r| lies between two rows.
        exact_design{"peak_between_rows", exact_plate_of(0, 2, 70000, 0.33, 500, 400, 20),
                     "max_abs_sigma_r<=100", abs_sigma_r, 100, 1, 30},
        // Type 1's ten Newton iterations leave a residual no step removes.
        exact_design{"shooting_residual", exact_plate_of(0, 1, 206000, 0.49, 1000, 10, 50),
                     "max_abs_w<=0.1", abs_w, 0.1, 1, 20}),
    [](const testing::TestParamInfo<exact_design>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A design by sigma_r alone of a plate whose tangential stress is its
// largest says so; the same plate designed by sigma_vm gets no such word.
TEST(Design, SaysWhenTheAnswerHasStressesTheLimitsDoNotHold) {
    ctl_test::temp_dir dir;
    const std::vector<std::string> free_edge =
        set_args(exact_plate_of(0, 1, 206000, 0.3, 200, 5, 40), 40);
    const std::vector<std::string> search = {"design", "--find", "thickness", "--range", "0.1:10"};
    const auto by_radial = run_ctl(with(with(search, {"--limit", "max_abs_sigma_r<=200"}), free_edge),
                                   dir.path());
    ASSERT_EQ(0, by_radial.status) << by_radial.err;
    EXPECT_TRUE(ctl_test::contains(by_radial.err,
                                   "plate_ctl: warning: design: at the answer the largest "
                                   "|sigma_t| is 746.889 N/mm^2 at r = 5"))
        << by_radial.err;
    const auto by_von_mises =
        run_ctl(with(with(search, {"--limit", "max_sigma_vm<=200"}), free_edge), dir.path());
    ASSERT_EQ(0, by_von_mises.status) << by_von_mises.err;
    EXPECT_FALSE(ctl_test::contains(by_von_mises.err, "sigma_t")) << by_von_mises.err;
}

}  // namespace
