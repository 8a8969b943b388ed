// Every operation below is one rounded double operation in the grouping
// written; the build forbids contraction into fused multiply-adds, so the
// results are the same to the last bit on every platform.
#include "solver/rk4_step.h"

#include "job/plate_job.h"

namespace {

// The record's load and rigidity, read once per step: every derivative of a
// step sees the same values, and the compiler may keep them in registers.
struct load_constants {
    bool uniform;  // load type 1: q per unit area; otherwise a total force P
    double load, rigidity, pi;

    explicit load_constants(const plate_job_record& job)
        : uniform(job.load_type == 1), load(job.load), rigidity(job.rigidity), pi(job.pi) {}

    // L(r) = Q(r) / D.
    double term(double r) const {
        if (uniform) {
            // q r / 2 over D: the load on the disc inside r spread over its rim.
            return (load * r) / (rigidity * 2.0);
        }
        // P / (2 pi r) over D: the total force carried across the circle of radius r.
        return load / (((pi * 2.0) * r) * rigidity);
    }

    double derivative(std::int32_t index, double r, const double y[3]) const {
        switch (index) {
            case 0:
                return y[1];
            case 1:
                return y[2];
            default:
                // y1 is divided once by the square of r, not twice by r.
                return (term(r) - (y[2] / r)) + (y[1] / (r * r));
        }
    }
};

inline rk4_stages evaluate_stages(const plate_job_record& job) {
    const load_constants c(job);
    const double h = job.step;
    const double r = job.radius;
    const double y[3] = {job.state[0], job.state[1], job.state[2]};
    rk4_stages s;
    double t[3];

    // k1 = h f(r, y)
    for (int j = 0; j < 3; ++j) s.k[0][j] = h * c.derivative(j, r, y);

    // The midpoint radius serves stages 2 and 3.
    s.midpoint_radius = (h * 0.5) + r;

    // k2 = h f(r + h/2, y + k1/2)
    for (int j = 0; j < 3; ++j) t[j] = (s.k[0][j] * 0.5) + y[j];
    for (int j = 0; j < 3; ++j) s.k[1][j] = h * c.derivative(j, s.midpoint_radius, t);

    // k3 = h f(r + h/2, y + k2/2), again from the entry state
    for (int j = 0; j < 3; ++j) t[j] = (s.k[1][j] * 0.5) + y[j];
    for (int j = 0; j < 3; ++j) s.k[2][j] = h * c.derivative(j, s.midpoint_radius, t);

    // The end radius comes from the entry radius, not from the midpoint.
    s.end_radius = h + r;

    // k4 = h f(r + h, y + k3)
    for (int j = 0; j < 3; ++j) t[j] = y[j] + s.k[2][j];
    for (int j = 0; j < 3; ++j) s.k[3][j] = h * c.derivative(j, s.end_radius, t);
    return s;
}

}  // namespace

double plate_derivative(std::int32_t index, double radius, const double state[3]) {
    return load_constants(plate_job).derivative(index, radius, state);
}

rk4_stages rk4_evaluate_stages() { return evaluate_stages(plate_job); }

void rk4_step() {
    plate_job_record& job = plate_job;
    const rk4_stages s = evaluate_stages(job);
    const double(&k)[4][3] = s.k;
    job.radius = s.end_radius;
    // y + (k1 + 2 k2 + 2 k3 + k4) / 6, doubling by addition and dividing by 6.
    for (int j = 0; j < 3; ++j) {
        job.state[j] = ((((k[0][j] + (k[1][j] + k[1][j])) + (k[2][j] + k[2][j])) + k[3][j]) / 6.0) +
                       job.state[j];
    }
}
