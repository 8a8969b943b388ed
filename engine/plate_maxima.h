// The largest magnitude of each quantity of a plate over its whole span, from
// the start radius to the end radius, and the radius where it lies: not only
// at the table's rows (every tenth Runge-Kutta step), but between them too.
//
// The rows are taken as a job makes them. Each quantity keeps the largest row
// value (as a summary does) and a few rows next to which a larger value could
// lie: a local maximum of the rows, or either end of the span, whose
// neighbours' second difference leaves room above the largest row. When the
// rows are done, each interval next to such a row is integrated again from
// the row's state by the job's own ten Runge-Kutta steps (the step of the
// table's integration, with the constants of the process's record, so the
// states at the steps are, to the bit, the ones the table pass computed in
// between its rows), and where a quantity has a local maximum among those
// states a search (Brent's: parabolas, golden-section steps where they fail)
// finds the peak between two steps, each trial radius one shorter step from
// the step before it. The solution is smooth (analytic in r away from the
// centre), and a shorter step adds less error than a whole one: the peak is
// as accurate as the rows are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/plate_quantities.h"
#include "engine/result_table.h"
#include "engine/solve_job.h"
#include "job/plate_job.h"

namespace plate {

// A largest magnitude and the radius where it lies.
struct quantity_peak {
    double value = 0;
    double radius = 0;
};

// The peaks of a job's solution: |w|, |Mr|, |sigma_r|, |Pe|, |Mt|, |sigma_t|,
// sigma_vm and sigma_tresca.
//
// Pe is taken over the sampled part of the span, from the start radius to the
// last sampled row, as a summary takes it: the final row at the end radius has
// no Pe in the table, and its meaning is kept, although slope h / 2 exists at
// the end radius too. Every other quantity covers the whole span, the final
// row included.
struct plate_peaks {
    quantity_peak w, mr, sigma_r, pe, mt, sigma_t, sigma_vm, sigma_tresca;
};

// The quantities in the order of plate_peaks.
constexpr std::size_t peak_quantity_count = 8;
using quantity_magnitudes = std::array<double, peak_quantity_count>;

// The magnitudes of a row's quantities, in the order of plate_peaks.
quantity_magnitudes magnitudes_of(const table_row& row);

// The sampled row that the table holds at `radius` for this deflection, slope
// and curvature, of the plate in `job` (its Poisson's ratio, rigidity and
// thickness): Mr, sigma_r and Pe as the table derives them, the surface
// stresses as the engine's rows hold them, operation for operation.
table_row row_at_state(const plate_job_record& job, const plate_section& plate, double radius,
                       double deflection, double slope, double curvature);

// Takes a job's rows as stream_rows hands them over, in order, and keeps a
// bounded few of them whatever the interval count; finish() then refines.
//
// A quantity with a NaN or an infinity in any of its rows has the maximum a
// summary gives (summarize_rows: a NaN outweighs every number, at the first
// NaN's row) and is not refined. A peak at either end of a quantity's span is
// the row value there, at the row's radius, to the bit; so is every peak that
// the refinement finds no higher than the largest row.
class peak_finder {
public:
    // Made while the process's job record holds the job (after shoot_job,
    // before another job runs): it keeps a copy of the record's constants.
    // A case job's steps are its own (case_solver.h).
    explicit peak_finder(const shot_job& job);

    void take(const table_row& row);

    // Integrates the intervals next to the kept rows on the process's job
    // record, which it leaves exactly as it found it, and returns the peaks.
    plate_peaks finish();

    // A row's radius and state.
    struct row_state {
        double radius, deflection, slope, curvature;
    };

private:
    // A row where a quantity's peak may lie next to: the states that start
    // the interval before it and the one after it, where they are in the span.
    struct candidate {
        double upper;       // a generous bound of the quantity near the row
        std::int64_t row;   // the row's index
        row_state starts[2];
        bool has[2];
    };
    struct quantity_track {
        quantity_peak best;  // the largest row value so far
        bool any = false;
        bool finite = true;
        bool closed = false;
        std::int64_t seen = 0;      // rows of the span taken
        double recent[3] = {0, 0, 0};  // the values of the last three, the latest last
        std::vector<candidate> candidates;
    };
    void take_value(quantity_track& track, double value, double radius);
    void close(quantity_track& track, int latest);
    void offer(quantity_track& track, double upper, int back, int window_at, bool before,
               bool after);

    plate_job_record job_;
    plate_section section_;
    std::shared_ptr<const case_plan> case_;  // a case job's own steps; null: the record's
    std::array<quantity_track, peak_quantity_count> tracks_;
    row_state window_[3] = {};  // the last three rows taken, the latest last
    std::int64_t rows_ = 0;
    bool closed_ = false;
};

// Solves the job from a fresh record (shoot_job, stream_rows), as solve_job
// does, and returns its peaks; the rows are made once. Meant for boundary
// types 0, 1 and 2, which depend on no earlier job.
plate_peaks peaks_of(const prepared_job& job);

}  // namespace plate
