// The exact solution of a case job (plate_case.h), in long double, for tests
// to hold the numerical solution to. It shares no code with the solver: it
// solves the plate equation in closed form.
//
// Between two loaded circles the plate equation
//   d/dr [ (1/r) d/dr (r dw/dr) ] = Q(r) / D,   Q(r) 2 pi r = the load inside r,
// has the general solution
//   w = C1 + C2 r^2 + C3 ln r + C4 r^2 ln r + q r^4 / (64 D),
// whose shear gives Q(r) 2 pi r = 8 pi D C4 + q pi r^2: C4 carries the force
// of the span. A ring divides the plate into two spans, joined by w, w' and
// Mr (hence w'') continuous and C4 jumping by the ring's force / (8 pi D).
// Each edge gives two conditions by its support:
//   free              Mr = edge moment, force inside the edge = edge force
//   simply_supported  w = 0, Mr = edge moment
//   clamped           w = 0, w' = 0
//   guided            w' = 0, force inside the edge = edge force
// (at the outer edge the load inside it balances the edge force: it is minus
// that force). A solid plate's centre is regular: C3 = C4 = 0 in its inner
// span. The 4 or 8 conditions are solved as one dense linear system by
// Gaussian elimination with partial pivoting, its rows scaled to a largest
// coefficient of 1. The radius is taken relative to the outer one
// throughout, so that the system's coefficients are of order 1.
#pragma once

#include <array>
#include <vector>

#include "engine/plate_case.h"
#include "engine/solve_job.h"

namespace plate_test {

using real = long double;

struct plate_material {
    double elastic_modulus;
    double poisson_ratio;
    double thickness;
};

class case_closed_form {
public:
    // The plate from `start_radius` to `end_radius` (either may be the inner
    // one; 0 for a solid plate) with the edges and loads of `loads`.
    case_closed_form(const plate::plate_case& loads, double start_radius, double end_radius,
                     const plate_material& material);
    // The plate of a case job's parameters (parameters.case_job set).
    explicit case_closed_form(const plate::job_parameters& parameters);

    real inner_radius() const { return inner_; }
    real outer_radius() const { return outer_; }

    // The solution at r, inner_radius() <= r <= outer_radius(); at the ring
    // every one of them is continuous.
    real deflection(real r) const;
    real slope(real r) const;
    real curvature(real r) const;
    real radial_moment(real r) const;      // Mr = -D (w'' + nu w' / r)
    real tangential_moment(real r) const;  // Mt = -D (nu w'' + w' / r)
    real radial_stress(real r) const;      // 6 Mr / h^2
    real tangential_stress(real r) const;  // 6 Mt / h^2

    // The total force that the support of an edge takes (positive in the
    // load's direction), 0 where the edge holds no deflection.
    real inner_reaction() const;
    real outer_reaction() const;

    // The largest magnitude of a quantity over the whole plate, and where it
    // lies: a dense scan of each span, its ends and the ring included, then a
    // golden-section search next to every sample that is a local maximum.
    struct extreme {
        real value;
        real radius;
    };
    extreme largest_abs_deflection() const;
    extreme largest_abs_radial_stress() const;
    extreme largest_abs_tangential_stress() const;

private:
    // w, dw/drho, d2w/drho2 and (dw/drho) / rho at rho = r / outer radius.
    struct scaled_state {
        real w, w1, w2, w1_over_rho;
    };
    scaled_state state_at(real r) const;
    int span_of(real r) const;
    template <class F>
    extreme largest_abs(F quantity) const;
    void solve_constants(const plate::plate_case& loads, bool solid);

    real inner_ = 0, outer_ = 0, ring_ = 0;
    bool has_ring_ = false, solid_ = false, inner_holds_ = false, outer_holds_ = false;
    real nu_ = 0, d_ = 0, h_ = 0, q_ = 0;
    real particular_ = 0;  // q a^4 / (64 D), a the outer radius
    std::vector<std::array<real, 4>> constants_;  // C1..C4 of each span, in rho
};

}  // namespace plate_test
