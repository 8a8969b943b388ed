#include "plate_closed_form.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace plate_test {

namespace {

constexpr real pi = 3.141592653589793238462643383279502884L;

bool holds_w(plate::edge_support support) {
    return support == plate::edge_support::simply_supported ||
           support == plate::edge_support::clamped;
}

// The four functions of the general solution, 1, rho^2, ln rho and
// rho^2 ln rho, and their first and second derivatives at rho; the
// particular solution rho^4 (times q a^4 / (64 D)) and its derivatives.
struct basis {
    real w[4], w1[4], w2[4];
    real pw, pw1, pw2;
};

basis basis_at(real rho) {
    const real ln = std::log(rho);
    basis b{};
    b.w[0] = 1;
    b.w[1] = rho * rho;
    b.w[2] = ln;
    b.w[3] = rho * rho * ln;
    b.w1[1] = 2 * rho;
    b.w1[2] = 1 / rho;
    b.w1[3] = 2 * rho * ln + rho;
    b.w2[1] = 2;
    b.w2[2] = -1 / (rho * rho);
    b.w2[3] = 2 * ln + 3;
    b.pw = rho * rho * rho * rho;
    b.pw1 = 4 * rho * rho * rho;
    b.pw2 = 12 * rho * rho;
    return b;
}

// The conditions on the constants, one row a condition: coefficients of the
// unknowns (four a span, span after span) and the right-hand side.
struct linear_system {
    int unknowns;
    std::vector<std::vector<real>> rows;
    std::vector<real> rhs;

    std::vector<real>& add(real right) {
        rows.emplace_back(static_cast<std::size_t>(unknowns), real(0));
        rhs.push_back(right);
        return rows.back();
    }
};

// Gaussian elimination with partial pivoting, each row first scaled to a
// largest coefficient of 1.
std::vector<real> solve_system(linear_system s) {
    const std::size_t n = s.rows.size();
    if (n != static_cast<std::size_t>(s.unknowns)) throw std::logic_error("not square");
    for (std::size_t i = 0; i < n; ++i) {
        real largest = 0;
        for (real c : s.rows[i]) largest = std::max(largest, std::fabs(c));
        for (real& c : s.rows[i]) c /= largest;
        s.rhs[i] /= largest;
    }
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::fabs(s.rows[i][k]) > std::fabs(s.rows[pivot][k])) pivot = i;
        }
        if (s.rows[pivot][k] == 0) throw std::runtime_error("singular plate conditions");
        std::swap(s.rows[k], s.rows[pivot]);
        std::swap(s.rhs[k], s.rhs[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const real factor = s.rows[i][k] / s.rows[k][k];
            for (std::size_t j = k; j < n; ++j) s.rows[i][j] -= factor * s.rows[k][j];
            s.rhs[i] -= factor * s.rhs[k];
        }
    }
    std::vector<real> x(n);
    for (std::size_t k = n; k-- > 0;) {
        real sum = s.rhs[k];
        for (std::size_t j = k + 1; j < n; ++j) sum -= s.rows[k][j] * x[j];
        x[k] = sum / s.rows[k][k];
    }
    return x;
}

// What an edge's conditions need: where it is, which span it bounds, its
// support and loads, and the plate's constants.
struct edge_terms {
    real rho;
    int span;
    plate::edge_support support;
    real force_inside;  // the load inside the edge's circle that its force gives
    real moment;
};

struct plate_terms {
    real nu, d, a, particular;  // particular: q a^4 / (64 D)
};

// w = 0 at the edge.
void deflection_zero(linear_system& s, const edge_terms& e, const plate_terms& p) {
    const basis b = basis_at(e.rho);
    std::vector<real>& row = s.add(-p.particular * b.pw);
    for (int k = 0; k < 4; ++k) row[4 * e.span + k] = b.w[k];
}

// w' = 0 at the edge.
void slope_zero(linear_system& s, const edge_terms& e, const plate_terms& p) {
    const basis b = basis_at(e.rho);
    std::vector<real>& row = s.add(-p.particular * b.pw1);
    for (int k = 0; k < 4; ++k) row[4 * e.span + k] = b.w1[k];
}

// Mr = -D / a^2 (w_rho_rho + nu w_rho / rho) = the edge moment.
void moment_met(linear_system& s, const edge_terms& e, const plate_terms& p) {
    const basis b = basis_at(e.rho);
    const real right =
        -e.moment * p.a * p.a / p.d - p.particular * (b.pw2 + p.nu * b.pw1 / e.rho);
    std::vector<real>& row = s.add(right);
    for (int k = 0; k < 4; ++k) row[4 * e.span + k] = b.w2[k] + p.nu * b.w1[k] / e.rho;
}

// The load inside the edge's circle, 8 pi D C4 / a^2 + q pi r^2, is the
// edge's: C4 = F a^2 / (8 pi D) - 8 (q a^4 / (64 D)) rho^2.
void force_met(linear_system& s, const edge_terms& e, const plate_terms& p) {
    const real right =
        e.force_inside * p.a * p.a / (8 * pi * p.d) - 8 * p.particular * e.rho * e.rho;
    s.add(right)[4 * e.span + 3] = 1;
}

void edge_conditions(linear_system& s, const edge_terms& e, const plate_terms& p) {
    switch (e.support) {
        case plate::edge_support::free:
            moment_met(s, e, p);
            force_met(s, e, p);
            break;
        case plate::edge_support::simply_supported:
            deflection_zero(s, e, p);
            moment_met(s, e, p);
            break;
        case plate::edge_support::clamped:
            deflection_zero(s, e, p);
            slope_zero(s, e, p);
            break;
        case plate::edge_support::guided:
            slope_zero(s, e, p);
            force_met(s, e, p);
            break;
    }
}

// w, w' and w'' continuous at the ring, C4 jumping by its force.
void ring_conditions(linear_system& s, real rho, real ring_force, const plate_terms& p) {
    const basis b = basis_at(rho);
    const real* const parts[3] = {b.w, b.w1, b.w2};
    for (const real* part : parts) {
        std::vector<real>& row = s.add(0);
        for (int k = 0; k < 4; ++k) {
            row[k] = -part[k];
            row[4 + k] = part[k];
        }
    }
    std::vector<real>& jump = s.add(ring_force * p.a * p.a / (8 * pi * p.d));
    jump[3] = -1;
    jump[7] = 1;
}

}  // namespace

case_closed_form::case_closed_form(const plate::plate_case& loads, double start_radius,
                                   double end_radius, const plate_material& material) {
    inner_ = std::min(start_radius, end_radius);
    outer_ = std::max(start_radius, end_radius);
    solid_ = start_radius == 0 || end_radius == 0;
    inner_holds_ = !solid_ && holds_w(loads.inner_edge.value());
    outer_holds_ = holds_w(loads.outer_edge);
    has_ring_ = loads.ring_force != 0;
    ring_ = loads.ring_radius;
    nu_ = material.poisson_ratio;
    h_ = material.thickness;
    d_ = real(material.elastic_modulus) * h_ * h_ * h_ / (12 * (1 - nu_ * nu_));
    q_ = loads.pressure;
    particular_ = q_ * outer_ * outer_ * outer_ * outer_ / (64 * d_);
    solve_constants(loads, solid_);
}

case_closed_form::case_closed_form(const plate::job_parameters& parameters)
    : case_closed_form(parameters.case_job.value(), parameters.start_radius,
                       parameters.end_radius,
                       {parameters.elastic_modulus, parameters.poisson_ratio,
                        parameters.thickness}) {}

void case_closed_form::solve_constants(const plate::plate_case& loads, bool solid) {
    const int spans = has_ring_ ? 2 : 1;
    linear_system s{4 * spans, {}, {}};
    const plate_terms p{nu_, d_, outer_, particular_};
    if (solid) {
        s.add(0)[2] = 1;
        s.add(0)[3] = 1;
    } else {
        edge_conditions(s,
                        {inner_ / outer_, 0, loads.inner_edge.value(), real(loads.inner_force),
                         real(loads.inner_moment)},
                        p);
    }
    if (has_ring_) ring_conditions(s, ring_ / outer_, loads.ring_force, p);
    edge_conditions(s,
                    {1, spans - 1, loads.outer_edge, -real(loads.outer_force),
                     real(loads.outer_moment)},
                    p);
    const std::vector<real> x = solve_system(s);
    constants_.assign(static_cast<std::size_t>(spans), {});
    for (int i = 0; i < 4 * spans; ++i) constants_[i / 4][i % 4] = x[i];
    // The regular centre exactly: no logarithm is ever taken at r = 0.
    if (solid) constants_[0][2] = constants_[0][3] = 0;
}

int case_closed_form::span_of(real r) const { return has_ring_ && r > ring_ ? 1 : 0; }

case_closed_form::scaled_state case_closed_form::state_at(real r) const {
    const real rho = r / outer_;
    const std::array<real, 4>& c = constants_[static_cast<std::size_t>(span_of(r))];
    const real p = particular_;
    scaled_state s{};
    s.w = c[0] + c[1] * rho * rho + p * rho * rho * rho * rho;
    s.w1 = 2 * c[1] * rho + 4 * p * rho * rho * rho;
    s.w2 = 2 * c[1] + 12 * p * rho * rho;
    s.w1_over_rho = 2 * c[1] + 4 * p * rho * rho;
    if (c[2] != 0 || c[3] != 0) {
        const real ln = std::log(rho);
        s.w += c[2] * ln + c[3] * rho * rho * ln;
        s.w1 += c[2] / rho + c[3] * (2 * rho * ln + rho);
        s.w2 += -c[2] / (rho * rho) + c[3] * (2 * ln + 3);
        s.w1_over_rho += c[2] / (rho * rho) + c[3] * (2 * ln + 1);
    }
    return s;
}

real case_closed_form::deflection(real r) const { return state_at(r).w; }
real case_closed_form::slope(real r) const { return state_at(r).w1 / outer_; }
real case_closed_form::curvature(real r) const { return state_at(r).w2 / (outer_ * outer_); }

real case_closed_form::radial_moment(real r) const {
    const scaled_state s = state_at(r);
    return -d_ * (s.w2 + nu_ * s.w1_over_rho) / (outer_ * outer_);
}

real case_closed_form::tangential_moment(real r) const {
    const scaled_state s = state_at(r);
    return -d_ * (nu_ * s.w2 + s.w1_over_rho) / (outer_ * outer_);
}

real case_closed_form::radial_stress(real r) const { return 6 * radial_moment(r) / (h_ * h_); }
real case_closed_form::tangential_stress(real r) const {
    return 6 * tangential_moment(r) / (h_ * h_);
}

real case_closed_form::inner_reaction() const {
    // A supported edge is given no force of its own (plate_case.h), so the
    // load inside the inner circle is its support's.
    if (!inner_holds_) return 0;
    const real inside = 8 * pi * d_ * constants_.front()[3] / (outer_ * outer_) +
                        pi * q_ * inner_ * inner_;
    return inside;
}

real case_closed_form::outer_reaction() const {
    if (!outer_holds_) return 0;
    const real inside =
        8 * pi * d_ * constants_.back()[3] / (outer_ * outer_) + pi * q_ * outer_ * outer_;
    return -inside;
}

namespace {

// The largest of f on [lo, hi], f unimodal there, by golden-section search
// until the bracket is a few units of the last place of the radius wide.
template <class F>
case_closed_form::extreme golden_maximum(F f, real lo, real hi) {
    const real ratio = (std::sqrt(real(5)) - 1) / 2;
    real x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
    real f1 = f(x1), f2 = f(x2);
    const real width = 8 * std::numeric_limits<real>::epsilon() * std::max(std::fabs(hi), real(1));
    for (int i = 0; i < 300 && hi - lo > width; ++i) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + ratio * (hi - lo);
            f2 = f(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - ratio * (hi - lo);
            f1 = f(x1);
        }
    }
    return f1 < f2 ? case_closed_form::extreme{f2, x2} : case_closed_form::extreme{f1, x1};
}

constexpr int samples_a_span = 800;

}  // namespace

template <class F>
case_closed_form::extreme case_closed_form::largest_abs(F quantity) const {
    const auto size = [&](real r) { return std::fabs(quantity(r)); };
    std::vector<std::pair<real, real>> spans;
    if (has_ring_) {
        spans = {{inner_, ring_}, {ring_, outer_}};
    } else {
        spans = {{inner_, outer_}};
    }
    extreme best{-1, inner_};
    for (const auto& span : spans) {
        std::vector<real> r(samples_a_span + 1), v(samples_a_span + 1);
        for (int i = 0; i <= samples_a_span; ++i) {
            r[i] = i == samples_a_span
                       ? span.second
                       : span.first + (span.second - span.first) * i / samples_a_span;
            v[i] = size(r[i]);
            if (v[i] > best.value) best = {v[i], r[i]};
        }
        for (int i = 0; i <= samples_a_span; ++i) {
            const int before = std::max(i - 1, 0), after = std::min(i + 1, samples_a_span);
            if (v[i] < v[before] || v[i] < v[after]) continue;
            const extreme peak = golden_maximum(size, r[before], r[after]);
            if (peak.value > best.value) best = peak;
        }
    }
    return best;
}

case_closed_form::extreme case_closed_form::largest_abs_deflection() const {
    return largest_abs([this](real r) { return deflection(r); });
}

case_closed_form::extreme case_closed_form::largest_abs_radial_stress() const {
    return largest_abs([this](real r) { return radial_stress(r); });
}

case_closed_form::extreme case_closed_form::largest_abs_tangential_stress() const {
    return largest_abs([this](real r) { return tangential_stress(r); });
}

}  // namespace plate_test
