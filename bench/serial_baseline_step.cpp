// rk4_step as it was: the stages evaluated from the record, the state put
// back into the record after every step.
#include "job/plate_job.h"
#include "serial_baseline.h"

namespace {

// The load data copied out of the record for one step. Any load_type other than 1 counts as a
// total force.
struct load_constants {
    bool uniform;
    double load, rigidity, pi;

    explicit load_constants(const plate_job_record& job)
        : uniform(job.load_type == 1), load(job.load), rigidity(job.rigidity), pi(job.pi) {}

    // Shear force per unit length over the rigidity: qr / 2D under a pressure, P / (2 pi r D)
    // under a total force.
    double term(double r) const {
        if (uniform) return (load * r) / (rigidity * 2.0);
        return load / (((pi * 2.0) * r) * rigidity);
    }

    // The third-order plate equation as three first-order ones, for which r must not be zero.
    double derivative(std::int32_t index, double r, const double y[3]) const {
        switch (index) {
            case 0:
                return y[1];
            case 1:
                return y[2];
            default:
                return (term(r) - (y[2] / r)) + (y[1] / (r * r));
        }
    }
};

// The increments k already include the factor h.
struct rk4_stages {
    double k[4][3];
    double midpoint_radius;
    double end_radius;
};

inline rk4_stages evaluate_stages(const plate_job_record& job) {
    const load_constants c(job);
    const double h = job.step;
    const double r = job.radius;
    const double y[3] = {job.state[0], job.state[1], job.state[2]};
    rk4_stages s;
    double t[3];
    // Each stage fills all three components before the next trial state t is built from them.
    for (int j = 0; j < 3; ++j) s.k[0][j] = h * c.derivative(j, r, y);
    s.midpoint_radius = (h * 0.5) + r;
    for (int j = 0; j < 3; ++j) t[j] = (s.k[0][j] * 0.5) + y[j];
    for (int j = 0; j < 3; ++j) s.k[1][j] = h * c.derivative(j, s.midpoint_radius, t);
    for (int j = 0; j < 3; ++j) t[j] = (s.k[1][j] * 0.5) + y[j];
    for (int j = 0; j < 3; ++j) s.k[2][j] = h * c.derivative(j, s.midpoint_radius, t);
    s.end_radius = h + r;
    for (int j = 0; j < 3; ++j) t[j] = y[j] + s.k[2][j];
    for (int j = 0; j < 3; ++j) s.k[3][j] = h * c.derivative(j, s.end_radius, t);
    return s;
}

}  // namespace

void baseline_rk4_step() {
    plate_job_record& job = plate_job;
    const rk4_stages s = evaluate_stages(job);
    const double(&k)[4][3] = s.k;
    // Every stage is computed by now, so overwriting the radius and state cannot disturb them.
    job.radius = s.end_radius;
    for (int j = 0; j < 3; ++j) {
        // Weights 1, 2, 2, 1 over 6, doubling by addition: increments 1, 2, 2, 3 add 12 / 6 = 2.
        // Regrouping the sum could change the last bits of the result.
        job.state[j] = ((((k[0][j] + (k[1][j] + k[1][j])) + (k[2][j] + k[2][j])) + k[3][j]) / 6.0) +
                       job.state[j];
    }
}
