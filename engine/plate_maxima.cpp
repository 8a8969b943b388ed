#include "engine/plate_maxima.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "output/write_result_table.h"
#include "solver/rk4_step.h"

namespace plate {

namespace {

// The quantities, as plate_peaks orders them.
enum quantity : std::size_t { q_w, q_mr, q_sigma_r, q_pe, q_mt, q_sigma_t, q_vm, q_tresca };

constexpr int steps_between_rows = 10;
// The fine integration takes four steps for each of the job's: a quarter of
// the step length, so each step's error falls by 4^5 and the interval's by 4^4.
constexpr int fine_steps_per_step = 4;
constexpr int fine_steps = steps_between_rows * fine_steps_per_step;
// The rows a quantity keeps to refine next to, at most.
constexpr std::size_t most_candidates = 4;
// The golden-section search ends when its bracket is this narrow relative to
// the radius: a few units in the last place, where rounding decides.
constexpr double radius_tolerance = 16 * DBL_EPSILON;
constexpr int most_search_trials = 200;
// (sqrt(5) - 1) / 2: each trial keeps this fraction of the bracket.
constexpr double golden_fraction = 0.6180339887498949;

using row_state = peak_finder::row_state;

// Keeps the largest magnitude and its first row, as a summary does: a NaN
// beats every number and the first NaN stays.
void take_largest(quantity_peak& best, bool& any, double size, double radius) {
    if (!any || (!std::isnan(best.value) && (std::isnan(size) || size > best.value))) {
        best.value = size;
        best.radius = radius;
        any = true;
    }
}

// A point of an interval's fine solution and its quantities.
struct fine_point {
    row_state state;
    quantity_magnitudes size;
};

// Where the process's record is used for the fine steps: it holds the job's
// constants while the object lives, and what it held before afterwards.
class record_borrow {
public:
    explicit record_borrow(const plate_job_record& job) : saved_(plate_job) { plate_job = job; }
    ~record_borrow() { plate_job = saved_; }
    record_borrow(const record_borrow&) = delete;
    record_borrow& operator=(const record_borrow&) = delete;

private:
    plate_job_record saved_;
};

// One Runge-Kutta step of length `step` from `from` on the record.
row_state step_from(const row_state& from, double step) {
    plate_job.step = step;
    plate_job.radius = from.radius;
    plate_job.state[0] = from.deflection;
    plate_job.state[1] = from.slope;
    plate_job.state[2] = from.curvature;
    rk4_step();
    return {plate_job.radius, plate_job.state[0], plate_job.state[1], plate_job.state[2]};
}

// An interval next to a kept row: the index of the row that starts it, its
// state, and the quantities (a bit each) that look for their peak in it.
struct interval_to_refine {
    std::int64_t first_row;
    row_state start;
    unsigned quantities;
};

// The refinement of finish(): the fine solution of one interval at a time,
// and each quantity's best value so far.
class refinement {
public:
    refinement(const plate_job_record& job, const plate_section& section,
               std::array<quantity_peak, peak_quantity_count>& best)
        : job_(job), section_(section), best_(best), fine_step_(job.step / fine_steps_per_step) {
        points_.reserve(fine_steps + 1);
    }

    void refine(const interval_to_refine& interval) {
        integrate(interval.start);
        for (std::size_t q = 0; q < peak_quantity_count; ++q) {
            if ((interval.quantities & (1u << q)) != 0) look_in(q);
        }
    }

private:
    quantity_magnitudes sizes_at(const row_state& s) const {
        return magnitudes_of(
            row_at_state(job_, section_, s.radius, s.deflection, s.slope, s.curvature));
    }

    // The interval's fine points, its start state the first, by fine steps.
    void integrate(const row_state& start) {
        points_.clear();
        points_.push_back({start, sizes_at(start)});
        for (int i = 0; i < fine_steps; ++i) {
            const row_state next = step_from(points_.back().state, fine_step_);
            points_.push_back({next, sizes_at(next)});
        }
    }

    double size(std::size_t q, int j) const { return points_[static_cast<std::size_t>(j)].size[q]; }

    // Every local maximum of the fine points (either end of the interval
    // counts) whose second difference leaves room above the best so far is
    // searched.
    void look_in(std::size_t q) {
        const int last = fine_steps;
        for (int j = 0; j <= last; ++j) {
            const double f = size(q, j);
            if (j > 0 && !(f >= size(q, j - 1))) continue;
            if (j < last && !(f >= size(q, j + 1))) continue;
            const int c = std::min(std::max(j, 1), last - 1);
            double upper = f + std::fabs((size(q, c - 1) - 2 * size(q, c)) + size(q, c + 1));
            if (j == 0) upper += std::fabs(f - size(q, 1));
            if (j == last) upper += std::fabs(f - size(q, last - 1));
            if (upper > best_[q].value) search(q, j);
        }
    }

    void search(std::size_t q, int j);

    const plate_job_record& job_;
    const plate_section& section_;
    std::array<quantity_peak, peak_quantity_count>& best_;
    double fine_step_;
    std::vector<fine_point> points_;
};

// Golden-section search for the largest value of quantity q around fine point
// j, on the bracket from the fine point before j to the one after it (from j
// itself at the interval's start, to j itself at its end). A trial radius is
// one Runge-Kutta step from the bracket's first point. The best trial counts
// only when the bracket has left an end that is a row: a peak at the row is
// the row's value.
void refinement::search(std::size_t q, int j) {
    const bool starts_at_row = j == 0, ends_at_row = j == fine_steps;
    const fine_point& base = points_[static_cast<std::size_t>(starts_at_row ? 0 : j - 1)];
    const double length = (starts_at_row || ends_at_row) ? fine_step_ : 2 * fine_step_;
    quantity_peak found{-1, 0};
    if (!starts_at_row && !ends_at_row) {
        found = {size(q, j), points_[static_cast<std::size_t>(j)].state.radius};
    }
    const auto trial = [&](double u) {
        const row_state s = step_from(base.state, u * length);
        const double f = sizes_at(s)[q];
        if (f > found.value) found = {f, s.radius};
        return f;
    };
    const double width_wanted =
        radius_tolerance * std::max(std::fabs(base.state.radius), std::fabs(length));
    double lo = 0, hi = 1;
    double x1 = hi - golden_fraction, x2 = lo + golden_fraction;
    double f1 = trial(x1), f2 = trial(x2);
    for (int n = 0; n < most_search_trials && (hi - lo) * std::fabs(length) > width_wanted; ++n) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + golden_fraction * (hi - lo);
            f2 = trial(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - golden_fraction * (hi - lo);
            f1 = trial(x1);
        }
    }
    // A bracket that never left its row: the peak is the row's value.
    if ((starts_at_row && lo == 0) || (ends_at_row && hi == 1)) return;
    if (found.value > best_[q].value) best_[q] = found;
}

// The intervals of the candidates, each once, in row order, with every
// quantity that looks in it.
std::vector<interval_to_refine> merged(std::vector<interval_to_refine> intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const interval_to_refine& a, const interval_to_refine& b) {
                  return a.first_row < b.first_row;
              });
    std::vector<interval_to_refine> out;
    for (const interval_to_refine& i : intervals) {
        if (!out.empty() && out.back().first_row == i.first_row) {
            out.back().quantities |= i.quantities;
        } else {
            out.push_back(i);
        }
    }
    return out;
}

}  // namespace

quantity_magnitudes magnitudes_of(const table_row& row) {
    return {std::fabs(row.deflection),        std::fabs(row.moment),
            std::fabs(row.stress),            std::fabs(row.pitch_error),
            std::fabs(row.tangential_moment), std::fabs(row.tangential_stress),
            std::fabs(row.von_mises),         std::fabs(row.tresca)};
}

table_row row_at_state(const plate_job_record& job, const plate_section& plate, double radius,
                       double deflection, double slope, double curvature) {
    result_row row;
    row.radius = radius;
    row.deflection = deflection;
    row.slope = slope;
    row.curvature = curvature;
    // Mr = -D (w'' + nu w' / r), step by step as the table's rows take it,
    // the sign by negation.
    double a = slope * job.poisson_ratio;
    a = a / radius;
    a = a + curvature;
    a = a * job.rigidity;
    row.moment = -a;
    row.stress = (row.moment * 6.0) / (job.thickness * job.thickness);
    row.pitch_error = (slope * job.thickness) * 0.5;
    return row_with_stresses(row, true, plate);
}

peak_finder::peak_finder(const shot_job& job)
    : job_(plate_job), section_(section_of(job.parameters)) {}

void peak_finder::take(const table_row& row) {
    window_[0] = window_[1];
    window_[1] = window_[2];
    window_[2] = {row.radius, row.deflection, row.slope, row.curvature};
    ++rows_;
    const quantity_magnitudes sizes = magnitudes_of(row);
    for (std::size_t q = 0; q < peak_quantity_count; ++q) {
        quantity_track& track = tracks_[q];
        if (track.closed) continue;
        // The final row holds no Pe: Pe's span ends at the row before it.
        if (q == q_pe && !row.sampled) {
            close(track, 1);
            continue;
        }
        take_value(track, sizes[q], row.radius);
    }
}

// A row of the quantity's span: its value counts, and the row before it is
// kept when it is a local maximum (the span's first row when it is no lower
// than the second) that may have a larger value next to it.
void peak_finder::take_value(quantity_track& track, double value, double radius) {
    take_largest(track.best, track.any, value, radius);
    if (!std::isfinite(value)) track.finite = false;
    track.recent[0] = track.recent[1];
    track.recent[1] = track.recent[2];
    track.recent[2] = value;
    ++track.seen;
    if (track.seen < 3) return;
    const double a = track.recent[0], b = track.recent[1], c = track.recent[2];
    const double bend = std::fabs((a - 2 * b) + c);
    if (track.seen == 3 && a >= b) offer(track, a + std::fabs(a - b) + bend, 2, 0, false, true);
    if (b >= a && b >= c) offer(track, b + bend, 1, 1, true, true);
}

// The end of the quantity's span, its last row `latest` in the window: that
// row is kept when it is no lower than the one before it.
void peak_finder::close(quantity_track& track, int latest) {
    track.closed = true;
    const int back = 2 - latest;  // rows taken after the span's last
    const double b = track.recent[1], c = track.recent[2];
    if (track.seen >= 3) {
        const double bend = std::fabs((track.recent[0] - 2 * b) + c);
        if (c >= b) offer(track, c + std::fabs(c - b) + bend, back, latest, true, false);
    } else if (track.seen == 2) {
        if (b >= c) offer(track, b + std::fabs(b - c), back + 1, latest - 1, false, true);
        if (c >= b) offer(track, c + std::fabs(c - b), back, latest, true, false);
    }
}

// Keeps the row `back` rows before the latest one taken (in the window at
// `window_at`) when a value above the largest row could lie next to it; a
// quantity keeps at most a few, those with the highest bounds.
void peak_finder::offer(quantity_track& track, double upper, int back, int window_at, bool before,
                        bool after) {
    if (!track.finite || !(upper > track.best.value)) return;
    candidate kept{upper, rows_ - 1 - back, {}, {before, after}};
    if (before) kept.starts[0] = window_[window_at - 1];
    if (after) kept.starts[1] = window_[window_at];
    std::vector<candidate>& list = track.candidates;
    list.push_back(kept);
    const double floor = track.best.value;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [floor](const candidate& c) { return !(c.upper > floor); }),
               list.end());
    if (list.size() > most_candidates) {
        list.erase(std::min_element(list.begin(), list.end(),
                                    [](const candidate& x, const candidate& y) {
                                        return x.upper < y.upper;
                                    }));
    }
}

plate_peaks peak_finder::finish() {
    if (!closed_) {
        for (quantity_track& track : tracks_) {
            if (!track.closed) close(track, 2);
        }
        closed_ = true;
    }
    std::array<quantity_peak, peak_quantity_count> best;
    std::vector<interval_to_refine> intervals;
    for (std::size_t q = 0; q < peak_quantity_count; ++q) {
        const quantity_track& track = tracks_[q];
        best[q] = track.best;
        if (!track.finite) continue;
        for (const candidate& c : track.candidates) {
            if (!(c.upper > track.best.value)) continue;
            for (int side = 0; side < 2; ++side) {
                if (c.has[side]) intervals.push_back({c.row - 1 + side, c.starts[side], 1u << q});
            }
        }
    }
    if (!intervals.empty()) {
        const record_borrow borrowed(job_);
        refinement fine(job_, section_, best);
        for (const interval_to_refine& interval : merged(intervals)) fine.refine(interval);
    }
    return {best[q_w],  best[q_mr],      best[q_sigma_r], best[q_pe],
            best[q_mt], best[q_sigma_t], best[q_vm],      best[q_tresca]};
}

plate_peaks peaks_of(const prepared_job& job) {
    const shot_job shot = shoot_job(job);
    peak_finder finder(shot);
    stream_rows(shot, [&finder](const table_row& row, const char*, std::size_t) {
        finder.take(row);
    });
    return finder.finish();
}

}  // namespace plate
