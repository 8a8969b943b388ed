// The peaks over the whole span against the closed forms' continuous maxima,
// found here by a fine search on the exact functions in long double; and what
// the refinement must keep: the rows' own derivation, the row values at the
// span's ends, the process's record, and a summary's meaning of NaN rows.
#include "engine/plate_maxima.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "support/closed_form.h"
#include "support/test_files.h"

namespace {

using plate::quantity_peak;
using plate_test::real;

plate::prepared_job job_of(const plate_test::exact_plate& p, int interval_count) {
    return plate::prepare_job_file(plate_test::exact_plate_file(p, interval_count));
}

// The plate whose largest |sigma_r| lies between two rows, near r = 42.27.
plate_test::exact_plate between_rows_plate() {
    plate_test::exact_plate p{0, 2, 0.33};
    p.elastic_modulus = 70000;
    p.thickness = 1.768098;
    p.load = 500;
    p.start_radius = 400;
    p.end_radius = 20;
    return p;
}

// The quantities of plate_peaks, by index.
const char* const quantity_names[plate::peak_quantity_count] = {
    "w", "Mr", "sigma_r", "Pe", "Mt", "sigma_t", "sigma_vm", "sigma_tresca"};

std::vector<quantity_peak> listed(const plate::plate_peaks& p) {
    return {p.w, p.mr, p.sigma_r, p.pe, p.mt, p.sigma_t, p.sigma_vm, p.sigma_tresca};
}

// The magnitude of quantity q of the exact solution at r.
real exact_size(const plate_test::closed_form& exact, const plate_test::exact_plate& p,
                std::size_t q, real r) {
    const real h = p.thickness, nu = p.poisson_ratio;
    const real mr = exact.moment(r);
    // Mt = -D (nu phi' + phi / r) = nu Mr - D (1 - nu^2) phi / r.
    const real mt = nu * mr - (real(p.elastic_modulus) * h * h * h / 12) * exact.slope(r) / r;
    const real sr = exact.stress(r), st = mt * 6 / (h * h);
    switch (q) {
        case 0: return std::fabs(exact.deflection(r));
        case 1: return std::fabs(mr);
        case 2: return std::fabs(sr);
        case 3: return std::fabs(exact.slope(r) * h / 2);
        case 4: return std::fabs(mt);
        case 5: return std::fabs(st);
        case 6: return std::sqrt(sr * sr - sr * st + st * st);
        default: return std::max({std::fabs(sr), std::fabs(st), std::fabs(sr - st)});
    }
}

struct exact_peak {
    real value, radius;
};

// The largest value of f on [a, b]. A scan of evenly spaced samples shows
// each bump of the quantity over the span (they are a sizeable part of it
// wide: the solution is smooth, the magnitudes and equivalent stresses have
// at most kinks) as a sampled local maximum, or an end; a golden-section
// search between the neighbours of each of the highest few takes it to its
// peak, and the largest of those is the maximum. The closed forms are
// evaluated in long double, which some targets compute in software: the
// scan is as coarse as finds every bump, and the searches do the rest.
exact_peak exact_maximum(const std::function<real(real)>& f, real a, real b) {
    const int samples = 2000;
    std::vector<real> v(samples + 1);
    for (int i = 0; i <= samples; ++i) v[i] = f(a + (b - a) * i / samples);
    // Where the samples rise into a sample no lower than the next: a plateau
    // counts once, where it starts.
    std::vector<int> bumps;
    for (int i = 0; i <= samples; ++i) {
        if ((i == 0 || v[i] > v[i - 1]) && (i == samples || v[i] >= v[i + 1])) bumps.push_back(i);
    }
    std::sort(bumps.begin(), bumps.end(), [&](int x, int y) { return v[x] > v[y]; });
    if (bumps.size() > 4) bumps.resize(4);
    exact_peak peak{v[0], a};
    for (int i = 1; i <= samples; ++i) {
        if (v[i] > peak.value) peak = {v[i], a + (b - a) * i / samples};
    }
    const real g = (std::sqrt(real(5)) - 1) / 2;
    for (const int best : bumps) {
        real lo = a + (b - a) * std::max(best - 1, 0) / samples;
        real hi = a + (b - a) * std::min(best + 1, samples) / samples;
        real x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        real f1 = f(x1), f2 = f(x2);
        while (hi - lo > 1e-13L * std::fabs(hi)) {
            if (f1 < f2) {
                lo = x1, x1 = x2, f1 = f2, x2 = lo + g * (hi - lo), f2 = f(x2);
            } else {
                hi = x2, x2 = x1, f2 = f1, x1 = hi - g * (hi - lo), f1 = f(x1);
            }
        }
        for (const real x : {lo, hi}) {
            const real value = f(x);
            if (value > peak.value) peak = {value, x};
        }
    }
    for (const real x : {a, b}) {
        const real value = f(x);
        if (value > peak.value) peak = {value, x};
    }
    return peak;
}

// The exact maximum of quantity q over its span: from the start radius to the
// end radius, Pe's to the last sampled row.
exact_peak exact_peak_of(const plate_test::exact_plate& p, int interval_count, std::size_t q) {
    const plate_test::closed_form exact(p);
    const real r0 = p.start_radius, r1 = p.end_radius;
    const real end = q == 3 ? r0 + (r1 - r0) * (interval_count - 1) / interval_count : r1;
    return exact_maximum([&](real r) { return exact_size(exact, p, q, r); }, std::min(r0, end),
                         std::max(r0, end));
}

// The rows of a job and its peaks, from one solve.
struct solved_peaks {
    std::vector<plate::table_row> rows;
    plate::plate_peaks peaks;
};

solved_peaks solve_with_peaks(const plate::prepared_job& job) {
    solved_peaks out;
    const plate::shot_job shot = plate::shoot_job(job);
    plate::peak_finder finder(shot);
    plate::stream_rows(shot, [&](const plate::table_row& row, const char*, std::size_t) {
        out.rows.push_back(row);
        finder.take(row);
    });
    out.peaks = finder.finish();
    return out;
}

// The largest row value of quantity q, Pe's over the sampled rows.
double largest_row(const std::vector<plate::table_row>& rows, std::size_t q) {
    double largest = 0;
    for (const plate::table_row& row : rows) {
        if (q == 3 && !row.sampled) continue;
        largest = std::max(largest, plate::magnitudes_of(row)[q]);
    }
    return largest;
}

TEST(PlateMaxima, TheSigmaRPeakBetweenRowsAtFortyIntervals) {
    const plate_test::exact_plate p = between_rows_plate();
    const solved_peaks solved = solve_with_peaks(job_of(p, 40));
    const std::vector<quantity_peak> found = listed(solved.peaks);
    for (const std::size_t q : {0, 1, 2, 5, 6}) {
        const exact_peak exact = exact_peak_of(p, 40, q);
        const double relative = static_cast<double>(std::fabs(found[q].value - exact.value) / exact.value);
        std::printf("%-8s peak %.12g at r %.9g; exact %.12Lg at r %.9Lg; relative %.1e\n",
                    quantity_names[q], found[q].value, found[q].radius, exact.value, exact.radius,
                    relative);
        EXPECT_LT(relative, 1e-6) << quantity_names[q];
    }
    // The rows alone miss the sigma_r peak by far more: it lies between rows.
    const exact_peak sigma = exact_peak_of(p, 40, 2);
    EXPECT_GT(sigma.value - largest_row(solved.rows, 2), 1e-4L * sigma.value);
    EXPECT_NEAR(static_cast<double>(sigma.radius), solved.peaks.sigma_r.radius, 1e-3);
    EXPECT_NEAR(42.27, solved.peaks.sigma_r.radius, 0.01);
}

// A plate, its interval count, and the quantities (a bit each, in the order
// of plate_peaks) whose peak lies at the start radius or at the end radius in
// the computed solution.
struct peak_case {
    const char* name;
    plate_test::exact_plate plate;
    int interval_count;
    unsigned at_start, at_end;
};

constexpr unsigned w_bit = 1, mr_bit = 2, sigma_r_bit = 4, pe_bit = 8, mt_bit = 16,
                   sigma_t_bit = 32, vm_bit = 64, tresca_bit = 128;
// At a clamped edge: the radial moment and stress, and the equivalent stresses.
constexpr unsigned clamped_bits = mr_bit | sigma_r_bit | vm_bit | tresca_bit;
// At an edge free of moment: the tangential moment and stress, and the same.
constexpr unsigned moment_free_bits = mt_bit | sigma_t_bit | vm_bit | tresca_bit;

void PrintTo(const peak_case& c, std::ostream* out) { *out << c.name; }

plate_test::exact_plate plate_of(std::int32_t load_type, std::int32_t boundary_type, double nu) {
    plate_test::exact_plate p{load_type, boundary_type, nu};
    p.load = load_type == 1 ? 0.01 : 1000;
    return p;
}

// Types 0, 1 and 2 under both loads. The between-rows plate is integrated
// inwards, and its free edge at the end radius carries the largest sigma_t
// (sigma_r is zero there); the supported inner edge of type 1 carries its
// plate's largest sigma_t the same way. Pe, Mt and sigma_t peak between rows
// on the clamped and guided plates, at three intervals between the first two
// rows; the clamped and free plate's Pe in the last interval of its span.
const peak_case cases[] = {
    {"between_rows_n10", between_rows_plate(), 10, 0, w_bit | moment_free_bits},
    {"between_rows_n40", between_rows_plate(), 40, 0, w_bit | moment_free_bits},
    {"force_clamped_guided_n10", plate_of(0, 0, 0.3), 10, clamped_bits, w_bit},
    {"force_clamped_guided_n3", plate_of(0, 0, 0.3), 3, clamped_bits, w_bit},
    {"pressure_clamped_guided_n10", plate_of(1, 0, 0.3), 10, clamped_bits, w_bit},
    {"force_supported_n40", plate_of(0, 1, 0.3), 40, pe_bit | moment_free_bits,
     mr_bit | sigma_r_bit},
    {"pressure_supported_n40", plate_of(1, 1, 0.3), 40, pe_bit | moment_free_bits,
     mr_bit | sigma_r_bit},
    {"force_clamped_free_n10", plate_of(0, 2, 0.3), 10, clamped_bits, w_bit},
    {"pressure_clamped_free_nu45_n10", plate_of(1, 2, 0.45), 10, clamped_bits, w_bit},
};

// How far a peak may be from the exact one: three times the job's estimated
// error of its column (the estimate lies within a factor of three of the true
// error), Pe's from the slope's; the surface stresses, which combine slope and
// curvature, by the largest relative estimate of slope, Mr and sigma_r.
double allowed_error(const plate::error_estimate& e, const plate_test::exact_plate& p,
                     std::size_t q, double value) {
    const double relative =
        std::max({e.slope.relative(), e.mr.relative(), e.sigma_r.relative()});
    switch (q) {
        case 0: return 3 * e.w.estimated;
        case 1: return 3 * e.mr.estimated;
        case 2: return 3 * e.sigma_r.estimated;
        case 3: return 3 * e.slope.estimated * p.thickness / 2;
        default: return 3 * relative * value;
    }
}

class PeaksAgainstClosedForm : public ::testing::TestWithParam<peak_case> {};

TEST_P(PeaksAgainstClosedForm, WithinTheErrorEstimateAndNeverBelowTheRows) {
    const peak_case& c = GetParam();
    const plate::prepared_job job = job_of(c.plate, c.interval_count);
    const plate::error_estimate estimate = plate::estimate_error(job);
    ASSERT_TRUE(estimate.available) << estimate.unavailable;
    const std::vector<plate::table_row> rows = plate::solve_job(job).rows;
    const std::vector<quantity_peak> found = listed(plate::peaks_of(job));
    for (std::size_t q = 0; q < plate::peak_quantity_count; ++q) {
        const exact_peak exact = exact_peak_of(c.plate, c.interval_count, q);
        const double error = static_cast<double>(std::fabs(found[q].value - exact.value));
        std::printf("%s %-12s %.10g at r %.8g, exact %.10Lg at r %.8Lg: relative %.1e (allowed %.1e), "
                    "rows %.1e\n",
                    c.name, quantity_names[q], found[q].value, found[q].radius, exact.value,
                    exact.radius, error / found[q].value,
                    allowed_error(estimate, c.plate, q, found[q].value) / found[q].value,
                    static_cast<double>((exact.value - largest_row(rows, q)) / exact.value));
        const double allowed = allowed_error(estimate, c.plate, q, found[q].value);
        EXPECT_LE(error, allowed) << quantity_names[q];
        EXPECT_GE(found[q].value, largest_row(rows, q)) << quantity_names[q];
        // The peak is the solution's value at its radius, inside the span as
        // the integration reaches it: the final row's radius is the steps' sum.
        const real r = found[q].radius;
        const plate_test::closed_form closed(c.plate);
        EXPECT_LE(static_cast<double>(std::fabs(exact_size(closed, c.plate, q, r) - found[q].value)),
                  allowed)
            << quantity_names[q];
        EXPECT_LE(std::min(rows.front().radius, rows.back().radius), found[q].radius);
        EXPECT_GE(std::max(rows.front().radius, rows.back().radius), found[q].radius);
        // A peak at an end of the span is the row there, radius and value to the bit.
        const std::pair<unsigned, const plate::table_row*> ends[] = {
            {c.at_start, &rows.front()}, {c.at_end, &rows.back()}};
        for (const auto& [bits, end] : ends) {
            if ((bits & (1u << q)) == 0) continue;
            EXPECT_EQ(plate_test::bits(end->radius), plate_test::bits(found[q].radius))
                << quantity_names[q];
            EXPECT_EQ(plate_test::bits(plate::magnitudes_of(*end)[q]),
                      plate_test::bits(found[q].value))
                << quantity_names[q];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plates, PeaksAgainstClosedForm, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Mr, sigma_r and Pe of every row, and its surface stresses, from the row's
// radius and state alone: the refinement's values are the rows' arithmetic.
TEST(PlateMaxima, TheStateGivesTheRowsQuantitiesToTheBit) {
    for (const peak_case& c : cases) {
        const plate::shot_job shot = plate::shoot_job(job_of(c.plate, c.interval_count));
        const plate_job_record job = plate_job;
        const plate::plate_section section = plate::section_of(shot.parameters);
        plate::stream_rows(shot, [&](const plate::table_row& row, const char*, std::size_t) {
            const plate::table_row derived = plate::row_at_state(
                job, section, row.radius, row.deflection, row.slope, row.curvature);
            plate::quantity_magnitudes want = plate::magnitudes_of(row);
            plate::quantity_magnitudes got = plate::magnitudes_of(derived);
            if (!row.sampled) want[3] = got[3] = 0;  // the final row has no Pe
            for (std::size_t q = 0; q < plate::peak_quantity_count; ++q) {
                ASSERT_EQ(plate_test::bits(want[q]), plate_test::bits(got[q]))
                    << c.name << " " << quantity_names[q] << " at r " << row.radius;
            }
            ASSERT_EQ(plate_test::bits(row.moment), plate_test::bits(derived.moment));
        });
    }
}

// Every field of the record, as its bits.
std::vector<std::uint64_t> record_bits(const plate_job_record& job) {
    std::vector<std::uint64_t> out = {
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(job.load_type)),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(job.boundary_type)),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(job.interval_count))};
    for (const double v : {job.elastic_modulus, job.poisson_ratio, job.thickness, job.load,
                           job.start_radius, job.end_radius, job.pi, job.step, job.rigidity,
                           job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                           job.stress, job.pitch_error}) {
        out.push_back(plate_test::bits(v));
    }
    return out;
}

TEST(PlateMaxima, TheRefinementLeavesTheRecordAsItWas) {
    const plate::shot_job shot = plate::shoot_job(job_of(between_rows_plate(), 40));
    plate::peak_finder finder(shot);
    double largest_sigma_row = 0;
    plate::stream_rows(shot, [&](const plate::table_row& row, const char*, std::size_t) {
        finder.take(row);
        largest_sigma_row = std::max(largest_sigma_row, std::fabs(row.stress));
    });
    const std::vector<std::uint64_t> before = record_bits(plate_job);
    const plate::plate_peaks peaks = finder.finish();
    EXPECT_EQ(before, record_bits(plate_job));
    // It did integrate: the sigma_r peak lies between rows.
    EXPECT_GT(peaks.sigma_r.value, largest_sigma_row);
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A quantity with a NaN or an infinity in its rows has a summary's maximum and
// no refinement; the others are refined as ever.
TEST(PlateMaxima, NonFiniteRowsGiveTheSummarysMaximumAtTheFirstNan) {
    const plate::prepared_job job = job_of(between_rows_plate(), 10);
    std::vector<plate::table_row> rows = plate::solve_job(job).rows;
    const plate::plate_peaks clean = plate::peaks_of(job);
    rows[2].deflection = inf;
    rows[5].deflection = -inf;
    rows[4].stress = nan;
    rows[6].stress = nan;
    rows[1].pitch_error = nan;
    rows[3].tangential_stress = -nan;
    rows[7].tangential_stress = inf;
    const plate::shot_job shot = plate::shoot_job(job);
    plate::peak_finder finder(shot);
    for (const plate::table_row& row : rows) finder.take(row);
    const plate::plate_peaks peaks = finder.finish();
    const plate::case_summary summary = plate::summarize_rows(rows, between_rows_plate().thickness);

    EXPECT_EQ(inf, peaks.w.value);
    EXPECT_EQ(rows[2].radius, peaks.w.radius);
    EXPECT_EQ(summary.r_at_max_abs_w, peaks.w.radius);
    EXPECT_TRUE(std::isnan(peaks.sigma_r.value));
    EXPECT_EQ(rows[4].radius, peaks.sigma_r.radius);
    EXPECT_EQ(summary.r_at_max_abs_sigma_r, peaks.sigma_r.radius);
    EXPECT_TRUE(std::isnan(peaks.pe.value));
    EXPECT_EQ(rows[1].radius, peaks.pe.radius);
    EXPECT_TRUE(std::isnan(peaks.sigma_t.value));
    EXPECT_EQ(rows[3].radius, peaks.sigma_t.radius);
    // Mr's rows are all finite: its peak between rows is found as before.
    EXPECT_EQ(plate_test::bits(clean.mr.value), plate_test::bits(peaks.mr.value));
    EXPECT_EQ(plate_test::bits(clean.mr.radius), plate_test::bits(peaks.mr.radius));
    EXPECT_GT(peaks.mr.value, summary.max_abs_mr);
}

// A plate from the centre, r0 = 0, divides by zero at its first row: every
// quantity is NaN from there, and w, zero at r0, from the next row on.
TEST(PlateMaxima, APlateFromTheCentreIsNanAsItsSummary) {
    plate_test::exact_plate p = plate_of(0, 0, 0.3);
    p.start_radius = 0;
    const plate::prepared_job job = job_of(p, 10);
    const std::vector<plate::table_row> rows = plate::solve_job(job).rows;
    const plate::case_summary summary = plate::summarize_rows(rows, p.thickness);
    const plate::plate_peaks peaks = plate::peaks_of(job);
    for (const quantity_peak& peak : listed(peaks)) EXPECT_TRUE(std::isnan(peak.value));
    EXPECT_EQ(rows[1].radius, peaks.w.radius);
    EXPECT_EQ(summary.r_at_max_abs_w, peaks.w.radius);
    EXPECT_EQ(summary.r_at_max_abs_mr, peaks.mr.radius);
    EXPECT_EQ(0, peaks.sigma_t.radius);
}

}  // namespace
