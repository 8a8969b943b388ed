#include "engine/plate_maxima.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/case_solver.h"
#include "output/write_result_table.h"
#include "solver/rk4_lanes.h"

namespace plate {

namespace {

// The quantities, as plate_peaks orders them.
enum quantity : std::size_t { q_w, q_mr, q_sigma_r, q_pe, q_mt, q_sigma_t, q_vm, q_tresca };

constexpr int steps_between_rows = 10;
// The rows a quantity keeps to refine next to, at most.
constexpr std::size_t most_candidates = 4;
// Near a smooth peak the value changes by the square of the distance, so
// closer than about sqrt(eps) of the radius the values differ by rounding
// alone: the search ends there, the peak's value found to rounding.
const double radius_tolerance = std::sqrt(DBL_EPSILON);
constexpr int most_search_trials = 100;
// (3 - sqrt(5)) / 2: a golden-section step's share of the larger part.
constexpr double golden_share = 0.3819660112501051;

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

// A state between two rows and its quantities.
struct step_point {
    row_state state;
    quantity_magnitudes size;
};

// Where the process's record is used for the refinement's steps: it holds the
// job's constants while the object lives, and what it held before afterwards.
class record_borrow {
public:
    explicit record_borrow(const plate_job_record& job) : saved_(plate_job) { plate_job = job; }
    ~record_borrow() { plate_job = saved_; }
    record_borrow(const record_borrow&) = delete;
    record_borrow& operator=(const record_borrow&) = delete;

private:
    plate_job_record saved_;
};

// One Runge-Kutta step of length `step` from `from`, of the job whose
// constants the record holds: the step of the table's integration
// (rk4_lanes, rk4_step's operations in its order), its state in registers.
row_state step_from(const row_state& from, double step) {
    step_constants constants = step_constants_of(plate_job);
    constants.step = step;
    rk4_lanes<double, true> plate(constants, from.radius, from.deflection, from.slope,
                                  from.curvature);
    plate.step();
    return {plate.radius, plate.deflection, plate.slope, plate.curvature};
}

// An interval next to a kept row: the index of the row that starts it, its
// state, and the quantities (a bit each) that look for their peak in it.
struct interval_to_refine {
    std::int64_t first_row;
    row_state start;
    unsigned quantities;
};

// The refinement of finish(), an interval at a time, and each quantity's best
// value so far.
//
// An interval is integrated again from its first row's state by the job's own
// ten steps, with the step that the record holds and the operations of the
// table's integration: the states at the steps
// are the ones the table pass computed between the rows, the last of them the
// next row. A radius between two steps is reached by one shorter step from
// the step before it, the Runge-Kutta solution continued between its points,
// with a smaller error than a whole step makes.
class refinement {
public:
    refinement(const plate_job_record& job, const plate_section& section,
               std::array<quantity_peak, peak_quantity_count>& best, const case_plan* plate_case)
        : job_(job), section_(section), best_(best), case_(plate_case) {}

    void refine(const interval_to_refine& interval) {
        integrate(interval.start);
        for (std::size_t q = 0; q < peak_quantity_count; ++q) {
            if ((interval.quantities & (1u << q)) != 0) look_in(q);
        }
    }

private:
    quantity_magnitudes sizes_at(const row_state& s) const {
        if (case_ != nullptr) {
            return magnitudes_of(
                case_row_at(*case_, {s.radius, s.deflection, s.slope, s.curvature}));
        }
        return magnitudes_of(
            row_at_state(job_, section_, s.radius, s.deflection, s.slope, s.curvature));
    }

    void integrate(const row_state& start) {
        points_[0] = {start, sizes_at(start)};
        for (int i = 1; i <= steps_between_rows; ++i) {
            const row_state next = step(points_[i - 1].state, job_.step);
            points_[i] = {next, sizes_at(next)};
        }
    }

    double size(std::size_t q, int j) const { return points_[j].size[q]; }

    // Every local maximum of the step points whose second difference leaves
    // room above the best so far is searched. At either end of the interval
    // (a row, whose value counts already) only when the quantity rises from
    // the row into the interval: the slope there by the parabola through the
    // three points nearest the row.
    void look_in(std::size_t q) {
        const int last = steps_between_rows;
        for (int j = 0; j <= last; ++j) {
            const double f = size(q, j);
            if (j > 0 && !(f >= size(q, j - 1))) continue;
            if (j < last && !(f >= size(q, j + 1))) continue;
            if (j == 0 && !(((4 * size(q, 1) - 3 * f) - size(q, 2)) > 0)) continue;
            if (j == last && !(((4 * size(q, last - 1) - 3 * f) - size(q, last - 2)) > 0)) continue;
            const int c = std::min(std::max(j, 1), last - 1);
            double upper = f + std::fabs((size(q, c - 1) - 2 * size(q, c)) + size(q, c + 1));
            if (j == 0) upper += std::fabs(f - size(q, 1));
            if (j == last) upper += std::fabs(f - size(q, last - 1));
            if (upper > best_[q].value) search(q, j);
        }
    }

    // The state at x steps from the interval's start, 0 <= x <= 10.
    row_state state_at(double x) const {
        const int before = std::min(static_cast<int>(x), steps_between_rows - 1);
        const double rest = x - before;
        return rest == 0 ? points_[before].state
                         : step(points_[before].state, rest * job_.step);
    }

    void search(std::size_t q, int j);

    // A step of the job's own integration: a case job's, or the record's.
    row_state step(const row_state& from, double length) const {
        if (case_ == nullptr) return step_from(from, length);
        const case_state next = case_step_from(
            *case_, {from.radius, from.deflection, from.slope, from.curvature}, length);
        return {next.radius, next.deflection, next.slope, next.curvature};
    }

    const plate_job_record& job_;
    const plate_section& section_;
    std::array<quantity_peak, peak_quantity_count>& best_;
    const case_plan* case_;
    step_point points_[steps_between_rows + 1];
};

// Brent's search for the largest value of quantity q near step point j, on
// the bracket from the point before j to the one after it (from j itself at
// the interval's first row, to j itself at its last): parabolas through the
// three best trials where they fall well inside the bracket, golden-section
// steps where they do not. A best trial next to a row is the row's value,
// which counts already.
void refinement::search(std::size_t q, int j) {
    const int last = steps_between_rows;
    double a = j == 0 ? 0 : j - 1, b = j == last ? last : j + 1;
    const double tol = radius_tolerance *
                       std::max(std::fabs(points_[j].state.radius), std::fabs(job_.step)) /
                       std::fabs(job_.step);
    quantity_peak found{-1, 0};
    // Brent's search minimizes; this is the negated magnitude.
    const auto trial = [&](double x) {
        const row_state s = state_at(x);
        const double f = sizes_at(s)[q];
        if (f > found.value) found = {f, s.radius};
        return -f;
    };
    double x = (j == 0 || j == last) ? a + golden_share * (b - a) : j;
    double fx = trial(x), w = x, fw = fx, v = x, fv = fx;
    double d = 0, e = 0;
    for (int n = 0; n < most_search_trials; ++n) {
        const double m = (a + b) / 2;
        if (std::fabs(x - m) <= 2 * tol - (b - a) / 2) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            const double r = (x - w) * (fx - fv);
            double den = (x - v) * (fx - fw);
            double p = (x - v) * den - (x - w) * r;
            den = 2 * (den - r);
            if (den > 0) p = -p;
            den = std::fabs(den);
            if (std::fabs(p) < std::fabs(den * e / 2) && p > den * (a - x) && p < den * (b - x)) {
                e = d;
                d = p / den;
                if ((x + d) - a < 2 * tol || b - (x + d) < 2 * tol) d = m >= x ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = x >= m ? a - x : b - x;
            d = golden_share * e;
        }
        const double u = x + (std::fabs(d) >= tol ? d : (d > 0 ? tol : -tol));
        const double fu = trial(u);
        if (fu <= fx) {
            (u >= x ? a : b) = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            (u < x ? a : b) = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    const double r0 = points_[0].state.radius, r1 = points_[last].state.radius;
    const double near = 2 * tol * std::fabs(job_.step);
    if (j == 0 && std::fabs(found.radius - r0) <= near) return;
    if (j == last && std::fabs(found.radius - r1) <= near) return;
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
    // The table's own derivation of a sampled row.
    return row_with_stresses(derive_row(job, radius, deflection, slope, curvature, true), true,
                             plate);
}

peak_finder::peak_finder(const shot_job& job)
    : job_(job.plate_case ? case_row_record(*job.plate_case) : plate_job),
      section_(section_of(job.parameters)),
      case_(job.plate_case) {}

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
    // A span of no length (start and end radius the same) has nothing between
    // its rows.
    if (!intervals.empty() && job_.step != 0 && std::isfinite(job_.step)) {
        refinement fine(job_, section_, best, case_.get());
        if (case_) {
            for (const interval_to_refine& interval : merged(intervals)) fine.refine(interval);
        } else {
            const record_borrow borrowed(job_);
            for (const interval_to_refine& interval : merged(intervals)) fine.refine(interval);
        }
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
