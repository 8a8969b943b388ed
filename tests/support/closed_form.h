// The closed-form solutions of the axisymmetric plate, in long double, for
// tests to hold the solver's tables to.
//
// With phi = w' the plate equation integrates twice to
//   total force P, K = P / (2 pi D):  phi = K (r ln r / 2 - r / 4) + C1 r / 2 + C2 / r
//   uniform load q:                   phi = q r^3 / (16 D)          + C1 r / 2 + C2 / r
// C1 and C2 follow from the two edge conditions on the slope or the moment
// (Mr = -D (phi' + nu phi / r)), and w(r0) = 0 fixes the constant of w. The
// tangential moment is Mt = -D (nu phi' + phi / r).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/test_files.h"

namespace plate_test {

using real = long double;
constexpr real exact_pi = 3.141592653589793238462643383279502884L;

// A plate as a job describes it.
struct exact_plate {
    std::int32_t load_type, boundary_type;
    double poisson_ratio;
    double elastic_modulus = 206000, thickness = 3, load = 1000, start_radius = 10,
           end_radius = 50;
};

// The parameter file of `p` at `interval_count` intervals, each real value
// written with the 17 digits that read back as the same double.
inline std::string exact_plate_file(const exact_plate& p, int interval_count) {
    const auto text = [](double value) {
        char out[40];
        std::snprintf(out, sizeof out, "%.17g", value);
        return std::string(out);
    };
    return parameter_file(std::to_string(p.load_type), std::to_string(p.boundary_type),
                          text(p.elastic_modulus), text(p.poisson_ratio), text(p.thickness),
                          text(p.load), text(p.start_radius), text(p.end_radius),
                          std::to_string(interval_count));
}

class closed_form {
public:
    explicit closed_form(const exact_plate& p) : p_(p) {
        nu_ = p.poisson_ratio;
        const real h = p.thickness;
        d_ = (real(p.elastic_modulus) * h * h * h) / (12 * (1 - nu_ * nu_));
        k_ = p.load_type == 1 ? real(p.load) / (16 * d_) : real(p.load) / (2 * exact_pi * d_);
        // Rows of the two conditions: alpha C1 + beta C2 = -g.
        real a[2], b[2], g[2];
        condition(p.start_radius, p.boundary_type == 1, a[0], b[0], g[0]);
        condition(p.end_radius, p.boundary_type == 2, a[1], b[1], g[1]);
        const real det = a[0] * b[1] - a[1] * b[0];
        c1_ = (-g[0] * b[1] + g[1] * b[0]) / det;
        c2_ = (-a[0] * g[1] + a[1] * g[0]) / det;
    }

    real deflection(real r) const { return w(r) - w(p_.start_radius); }
    real slope(real r) const { return phi(r); }
    real moment(real r) const { return -d_ * (dphi(r) + nu_ * phi(r) / r); }
    real stress(real r) const { return moment(r) * 6 / (real(p_.thickness) * p_.thickness); }
    // The tangential (hoop) moment and stress: Mt = -D (nu phi' + phi / r).
    real tangential_moment(real r) const { return -d_ * (nu_ * dphi(r) + phi(r) / r); }
    real tangential_stress(real r) const {
        return tangential_moment(r) * 6 / (real(p_.thickness) * p_.thickness);
    }

private:
    real particular(real r) const {
        return p_.load_type == 1 ? k_ * r * r * r : k_ * (r * std::log(r) / 2 - r / 4);
    }
    real particular_derivative(real r) const {
        return p_.load_type == 1 ? 3 * k_ * r * r : k_ * (std::log(r) / 2 + real(0.25));
    }
    real particular_integral(real r) const {
        return p_.load_type == 1 ? k_ * r * r * r * r / 4 : k_ * (r * r * std::log(r) / 4 - r * r / 4);
    }
    real phi(real r) const { return particular(r) + c1_ * r / 2 + c2_ / r; }
    real dphi(real r) const { return particular_derivative(r) + c1_ / 2 - c2_ / (r * r); }
    real w(real r) const { return particular_integral(r) + c1_ * r * r / 4 + c2_ * std::log(r); }

    void condition(real r, bool moment, real& alpha, real& beta, real& g) const {
        if (moment) {
            alpha = (1 + nu_) / 2;
            beta = (nu_ - 1) / (r * r);
            g = particular_derivative(r) + nu_ * particular(r) / r;
        } else {
            alpha = r / 2;
            beta = 1 / r;
            g = particular(r);
        }
    }

    exact_plate p_;
    real nu_, d_, k_, c1_ = 0, c2_ = 0;
};

}  // namespace plate_test
