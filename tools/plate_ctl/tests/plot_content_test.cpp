// What the plots show: the title that states the plate, units on the axes,
// markers only on few rows, the extra panels, a thinned curve for long
// tables, and the smooth curve between full-precision rows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "ctl_test_support.h"
#include "engine/solve_job.h"
#include "engine/result_table.h"
#include "engine/units.h"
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

// A plate simply supported at r0, where sigma-r is zero and sigma-t is the
// largest stress of the plate.
const char* const free_edge_plate =
    "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t1\nelastic_modulus\tN/mm2\t206000\n"
    "poisson_ratio\t-\t0.3\nthickness\tmm\t1\nload\tN\t200\nstart_radius\tmm\t5\n"
    "end_radius\tmm\t40\ninterval_count\t-\t40\n";

// A gnuplot that keeps the script and data it was given in `keep` and draws
// a stand-in picture.
std::string keeping_gnuplot(const std::filesystem::path& dir, const std::filesystem::path& keep) {
    std::filesystem::create_directory(keep);
    const std::filesystem::path program = dir / "keeping_gnuplot";
    ctl_test::write_file(program, "#!/bin/sh\ncp ./* '" + keep.string() +
                                      "'/ && echo '<svg/>' > plot.svg\n");
    chmod(program.c_str(), 0755);
    return program.string();
}

std::vector<plot_point> points_in(const std::string& tsv) {
    std::vector<plot_point> points;
    const char* at = tsv.c_str();
    char* end = nullptr;
    for (;;) {
        const double radius = std::strtod(at, &end);
        if (end == at) break;
        const double value = std::strtod(end, &end);
        points.push_back({radius, value});
        at = end;
    }
    return points;
}

bool has_point(const std::vector<plot_point>& points, double radius, double value) {
    for (const plot_point& p : points) {
        if (p.radius == radius && p.value == value) return true;
    }
    return false;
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
    // Five rows on each of five curves: w, Mr, and sigma-r, sigma-t and von
    // Mises in the stress panel, whose key names them.
    EXPECT_EQ(25u, marks_in(svg));
    for (const char* key : {"<title>σr</title>", "<title>σt</title>", "<title>σvm</title>"}) {
        EXPECT_TRUE(contains(svg, key)) << key;
    }
    EXPECT_TRUE(contains(svg, ">stresses σ<")) << "the panel's label";
    EXPECT_FALSE(contains(svg, "slope w'"));
}

TEST_F(PlotContent, TheTableAloneGivesItsRadiiAndN) {
    ctl_test::write_file(work_ / "OUT_M.xls", ctl_test::example_table());
    const auto result = run_ctl({"plot", "OUT_M.xls", "-o", "plot.svg"}, work_.path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::string svg = read_file(work_ / "plot.svg");
    EXPECT_TRUE(contains(svg, "Result table: r = 10 to 50 mm, N = 4")) << svg.substr(0, 2000);
    // A table's text holds no tangential stress: sigma-r alone, with no key.
    EXPECT_EQ(15u, marks_in(svg));
    EXPECT_TRUE(contains(svg, ">stress σ<"));
    EXPECT_FALSE(contains(svg, "σt"));
    EXPECT_FALSE(contains(svg, "<title>σr</title>"));
}

struct table_title_case {
    const char* name;
    const char* boundary_type;
    const char* units;
    const char* title;
};

void PrintTo(const table_title_case& c, std::ostream* out) { *out << c.name; }

class TableAloneTitle : public ::testing::TestWithParam<table_title_case> {};

// A table alone holds no parameters: the title says what its rows show of
// the plate, its span and N, what each end holds at 0 and the support those
// zeros make, and the largest deflection and stress.
TEST_P(TableAloneTitle, StatesWhatTheRowsShow) {
    ctl_test::temp_dir work;
    const auto solved = run_ctl(with({"solve", "--output", "OUT_M.xls"},
                                     ctl_test::example_set_args(4, "0", GetParam().boundary_type)),
                                work.path());
    ASSERT_EQ(0, solved.status) << solved.err;
    plate_ctl::plot_request request;
    request.rows = plate::parse_table(read_file(work / "OUT_M.xls"), "OUT_M.xls");
    request.units = *plate::unit_system_named(GetParam().units);
    EXPECT_EQ(GetParam().title, plate_ctl::plot_title(request));
}

INSTANTIATE_TEST_SUITE_P(
    BoundaryTypes, TableAloneTitle,
    ::testing::Values(
        table_title_case{"clamped_and_guided", "0", "N-mm",
                         "Result table: r = 10 to 50 mm, N = 4; at r = 10: w = 0, slope 0 "
                         "(clamped); at r = 50: slope 0 (guided)\n"
                         "largest |w| 0.051586 mm at r = 50, largest |σ_r| 124.831 N/mm^2 at r = 10"},
        table_title_case{"simply_supported_and_guided", "1", "N-mm",
                         "Result table: r = 10 to 50 mm, N = 4; at r = 10: w = 0, M_r = 0 "
                         "(simply supported); at r = 50: slope 0 (guided)\n"
                         "largest |w| 0.106799 mm at r = 50, largest |σ_r| 59.2164 N/mm^2 at r = 50"},
        table_title_case{"clamped_and_free_of_moment", "2", "lbf-in",
                         "Result table: r = 10 to 50 in, N = 4; at r = 10: w = 0, slope 0 "
                         "(clamped); at r = 50: M_r = 0 (free of moment)\n"
                         "largest |w| 0.157433 in at r = 50, largest |σ_r| 194.012 psi at r = 10"}),
    [](const auto& info) { return std::string(info.param.name); });

// A parameter file is no table: plot says what it is and what to do, and
// draws nothing.
TEST_F(PlotContent, AParameterFileIsNamedAsOne) {
    ctl_test::write_file(work_ / "IN_FM.txt", ctl_test::example_parameters);
    const auto result = run_ctl({"plot", "IN_FM.txt", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err,
                         "plot: IN_FM.txt is a parameter file (its lines name the parameters of a "
                         "job), not a result table, so no picture was drawn: solve it first "
                         "(plate_ctl solve --input IN_FM.txt --plot plot.svg draws its results), "
                         "or plot the table that a job wrote (OUT_M.xls)"))
        << result.err;
    EXPECT_FALSE(contains(result.err, "six or seven")) << result.err;
    EXPECT_EQ("<missing>", read_file(work_ / "plot.svg"));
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
    // Seven curves in five panels; the pitch error has no value at the last row.
    EXPECT_EQ(6u * 5 + 4, marks_in(svg));
    EXPECT_TRUE(contains(svg, "<title>σvm</title>"));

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

// The solved rows hold sigma-t and von Mises: the stress panel draws both
// beside sigma-r, each through every row and marked there, and names the
// three in a key; the panel is sigma-r's alone when the rows hold none.
TEST(StressPanel, SolvedRowsDrawSigmaTAndVonMisesThroughEveryRow) {
    ctl_test::temp_dir dir;
    const plate_ctl::solved_job job = plate_ctl::solve_job(free_edge_plate);
    ASSERT_EQ(41u, job.rows.size());
    plate_ctl::plot_request request;
    request.rows = job.rows;
    request.parameters = job.parameters;
    request.full_precision = true;
    request.panels = true;
    request.gnuplot = keeping_gnuplot(dir.path(), dir / "kept");
    plate_ctl::draw_plot(request, dir / "plot.svg");

    const std::string script = read_file(dir / "kept" / "drawing.gp");
    EXPECT_TRUE(contains(script, "set ylabel \"stresses σ_r, σ_t, σ_{vm} [N/mm^2]\"\n"));
    for (const char* key : {"title \"σ_r\"", "title \"σ_t\"", "title \"σ_{vm}\""}) {
        EXPECT_EQ(1u, count_of(script, key)) << key;
    }
    // The key is the stress panel's alone.
    EXPECT_EQ(1u, count_of(script, "set key top"));
    const std::size_t stress_plot_end = script.find('\n', script.find("title \"σ_{vm}\""));
    EXPECT_EQ("\nset key off\nset ylabel \"slope", script.substr(stress_plot_end, 30));
    const std::vector<plot_point> radial = points_in(read_file(dir / "kept" / "curve3.tsv"));
    const std::vector<plot_point> tangential = points_in(read_file(dir / "kept" / "curve4.tsv"));
    const std::vector<plot_point> von_mises = points_in(read_file(dir / "kept" / "curve5.tsv"));
    // The slope and pitch error come after them.
    const std::vector<plot_point> slope = points_in(read_file(dir / "kept" / "curve6.tsv"));
    EXPECT_EQ(40u, points_in(read_file(dir / "kept" / "rows7.tsv")).size());
    // Sixteen Hermite pieces between two rows, as the other curves.
    EXPECT_EQ(40u * 16 + 1, tangential.size());
    EXPECT_EQ(40u * 16 + 1, von_mises.size());
    const std::vector<plot_point> marked = points_in(read_file(dir / "kept" / "rows4.tsv"));
    ASSERT_EQ(41u, marked.size());
    for (std::size_t i = 0; i < job.rows.size(); ++i) {
        const plate_ctl::table_row& row = job.rows[i];
        EXPECT_TRUE(has_point(radial, row.radius, row.stress)) << row.radius;
        EXPECT_TRUE(has_point(tangential, row.radius, row.tangential_stress)) << row.radius;
        EXPECT_TRUE(has_point(von_mises, row.radius, row.von_mises)) << row.radius;
        EXPECT_TRUE(has_point(slope, row.radius, row.slope)) << row.radius;
        EXPECT_EQ(row.tangential_stress, marked[i].value);
    }
    // sigma-t is the largest at r0, where sigma-r is zero.
    EXPECT_GT(std::fabs(tangential.front().value), 10 * std::fabs(radial.front().value));

    // Rows without the stresses, or with one that is not finite, draw sigma-r alone.
    for (const bool overflowed : {false, true}) {
        plate_ctl::plot_request bare = request;
        if (overflowed) {
            bare.rows[20].von_mises = INFINITY;
        } else {
            for (plate_ctl::table_row& row : bare.rows) row.has_stresses = false;
        }
        const std::string plain = plate_ctl::gnuplot_script(bare);
        EXPECT_TRUE(contains(plain, "set ylabel \"stress σ_r [N/mm^2]\"\n")) << overflowed;
        EXPECT_FALSE(contains(plain, "σ_t")) << overflowed;
        EXPECT_FALSE(contains(plain, "set key top")) << overflowed;
        EXPECT_TRUE(contains(plain, "curve5.tsv")) << overflowed;
        EXPECT_FALSE(contains(plain, "curve6.tsv")) << overflowed;
    }
}

}  // namespace
