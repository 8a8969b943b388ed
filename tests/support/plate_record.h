// The job record set up by hand, as a job sets it up before it shoots, for the
// tests of the stages that read it.
#pragma once

#include <cstdint>

namespace plate_test {

// A plate's nine parameters, in the order of the parameter file.
struct plate_parameters {
    std::int32_t load_type, boundary_type;
    double elastic_modulus, poisson_ratio, thickness, load, start_radius, end_radius;
    std::int32_t interval_count;
};

// The worked example's plate (E 206000, nu 0.3, h 3, r 10 to 50, 4 intervals)
// under the given load and edges.
plate_parameters example_plate(std::int32_t load_type = 0, std::int32_t boundary_type = 0,
                               double load = 1000);

// A fresh record with the plate's parameters and the constants a job derives
// from them (pi, the step over `step_count` steps, the flexural rigidity),
// and the radius and state an earlier job left behind (123; 1, 2, 3), which
// no boundary type but the ones that continue the last job may depend on.
// The first form takes the job's own step count, step_count_for(interval_count).
void set_plate(const plate_parameters& plate);
void set_plate(const plate_parameters& plate, std::int32_t step_count);

}  // namespace plate_test
