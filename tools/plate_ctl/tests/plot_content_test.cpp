// What the plots show: the title that states the plate, units on the axes,
// markers only on few rows, the extra panels, a thinned curve for long
// tables, and the smooth curve between full-precision rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ctl_test_support.h"
#include "exports/plot_table.h"

using ctl_test::contains;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::with;
using plate_ctl::plot_point;

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// gnuplot marks a point with a <use> of its point symbol, moved into place.
std::size_t marks_in(const std::string& svg) {
    return count_of(svg, "xlink:href='#gpPt6' transform=");
}

// The number of points on the deflection curve: the "L" steps of its path.
std::size_t deflection_points(const std::string& svg) {
    const std::string start = "<path stroke='rgb( 31,  95, 168)'  d='";
    const std::size_t at = svg.find(start);
    if (at == std::string::npos) return 0;
    const std::size_t end = svg.find('\'', at + start.size());
    return count_of(svg.substr(at, end - at), " L") + 1;
}

class PlotContent : public ::testing::Test {
protected:
    ctl_test::temp_dir work_;
};

TEST_F(PlotContent, SolveTitlesThePlotWithThePlateAndMarksFewRows) {
    const auto result = run_ctl(
        with({"solve", "--plot", "plot.svg", "--output", "t.xls"}, ctl_test::example_set_args(4)),
        work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "plot.svg");
    for (const char* text : {"Total force P = 1000 N, clamped at r0, guided at r1",
                             "E = 206000 N/mm", "ν = 0.3, h = 3 mm, r = 10 to 50 mm, N = 4"}) {
        EXPECT_TRUE(contains(svg, text)) << text;
    }
    // Five rows in each of three panels.
    EXPECT_EQ(15u, marks_in(svg));
    EXPECT_FALSE(contains(svg, "slope w'"));
}

TEST_F(PlotContent, TheTableAloneGivesItsRadiiAndN) {
    ctl_test::write_file(work_ / "OUT_M.xls", ctl_test::example_table());
    const auto result = run_ctl({"plot", "OUT_M.xls", "-o", "plot.svg"}, work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "plot.svg");
    EXPECT_TRUE(contains(svg, "Result table: r = 10 to 50 mm, N = 4")) << svg.substr(0, 2000);
}

TEST_F(PlotContent, PanelsAndUnitsNameTheirAxes) {
    const auto result =
        run_ctl(with({"solve", "--plot", "plot.svg", "--panels", "--units", "lbf-in", "--output",
                      "t.csv", "--format", "csv"},
                     ctl_test::example_set_args(4, "1", "2")),
                work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "plot.svg");
    for (const char* text : {"Uniform load q = 1000 psi, clamped at r0, free of moment at r1",
                             "radius r [in]", "deflection w [in]", "[lbf·in/in]", "[psi]",
                             "slope w' [rad]", "pitch error P"}) {
        EXPECT_TRUE(contains(svg, text)) << text;
    }
    EXPECT_FALSE(contains(svg, "mm"));
    // Five panels; the pitch error has no value at the last row.
    EXPECT_EQ(5u * 4 + 4, marks_in(svg));

    const auto bare = run_ctl(
        with({"solve", "--plot", "bare.svg", "--units", "none", "--output", "t.xls"},
             ctl_test::example_set_args(4)),
        work_.path());
    ASSERT_EQ(0, bare.status) << bare.err;
    const std::string unlabelled = read_file(work_ / "bare.svg");
    EXPECT_TRUE(contains(unlabelled, ">radius r<")) << "no unit brackets";
    EXPECT_FALSE(contains(unlabelled, "[mm]"));
}

TEST_F(PlotContent, ManyRowsDrawACurveWithoutMarksUnderAMegabyte) {
    // 200001 rows through the table, as run would plot them, with every panel.
    const auto table = run_ctl(with({"solve", "--output", "big.xls"}, ctl_test::example_set_args(200000)),
                               work_.path());
    ASSERT_EQ(0, table.status) << table.err;
    const auto result =
        run_ctl({"plot", "big.xls", "-o", "big.svg", "--panels"}, work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "big.svg");
    EXPECT_LT(svg.size(), 1000000u);
    EXPECT_EQ(0u, marks_in(svg));
    EXPECT_TRUE(contains(svg, "N = 200000"));
}

TEST(Thinning, KeepsTheEndsAndEveryPeakWithinTheBudget) {
    std::vector<double> r, v;
    for (int i = 0; i < 100000; ++i) {
        r.push_back(i);
        v.push_back(std::sin(i * 0.001));
    }
    v[31337] = 5;    // a spike of one row
    v[77777] = -5;   // and a dip
    const std::vector<plot_point> points = plate_ctl::thinned(r, v, 2000);
    EXPECT_LE(points.size(), 2000u);
    EXPECT_GT(points.size(), 1000u);
    EXPECT_EQ(0, points.front().radius);
    EXPECT_EQ(99999, points.back().radius);
    bool spike = false, dip = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(points[i - 1].radius, points[i].radius) << "in order, no repeats";
        }
        spike |= points[i].radius == 31337 && points[i].value == 5;
        dip |= points[i].radius == 77777 && points[i].value == -5;
    }
    EXPECT_TRUE(spike);
    EXPECT_TRUE(dip);
    // Few rows stay as they are.
    EXPECT_EQ(3u, plate_ctl::thinned({1, 2, 3}, {4, 5, 6}, 2000).size());
}

TEST(HermiteCurve, PassesThroughTheRowsAndDrawsACubicExactly) {
    // w = r^3 - 2 r with w' = 3 r^2 - 2 at uneven rows: a cubic Hermite curve
    // reproduces any cubic, where straight segments would cut the corners.
    const std::vector<double> r = {1, 1.5, 3, 3.25, 5};
    std::vector<double> w, slope;
    for (const double x : r) {
        w.push_back(x * x * x - 2 * x);
        slope.push_back(3 * x * x - 2);
    }
    const std::vector<plot_point> curve = plate_ctl::hermite_curve(r, w, slope, 8);
    ASSERT_EQ(4u * 8 + 1, curve.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i], curve[i * 8].radius);
        EXPECT_EQ(w[i], curve[i * 8].value);
    }
    for (const plot_point& p : curve) {
        EXPECT_NEAR(p.radius * p.radius * p.radius - 2 * p.radius, p.value, 1e-12) << p.radius;
    }
}

TEST_F(PlotContent, FullPrecisionRowsDrawASmoothCurveAndTableRowsStraightOnes) {
    const auto solved = run_ctl(
        with({"solve", "--plot", "smooth.svg", "--output", "t.xls"}, ctl_test::example_set_args(4)),
        work_.path());
    ASSERT_EQ(0, solved.status) << solved.err;
    const auto plotted = run_ctl({"plot", "t.xls", "-o", "straight.svg"}, work_.path());
    ASSERT_EQ(0, plotted.status) << plotted.err;
    // Five rows: straight segments join five points; the smooth curve has
    // sixteen pieces between two rows (gnuplot merges the few that fall on
    // the same spot of the picture).
    EXPECT_EQ(5u, deflection_points(read_file(work_ / "straight.svg")));
    EXPECT_GT(deflection_points(read_file(work_ / "smooth.svg")), 40u);
}

}  // namespace
