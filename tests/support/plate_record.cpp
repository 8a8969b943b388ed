#include "support/plate_record.h"

#include "job/plate_job.h"

namespace plate_test {

plate_parameters example_plate(std::int32_t load_type, std::int32_t boundary_type, double load) {
    return {load_type, boundary_type, 206000, 0.3, 3, load, 10, 50, 4};
}

void set_plate(const plate_parameters& plate) {
    set_plate(plate, step_count_for(plate.interval_count));
}

void set_plate(const plate_parameters& plate, std::int32_t step_count) {
    plate_job = plate_job_record{};
    plate_job_record& job = plate_job;
    job.load_type = plate.load_type;
    job.boundary_type = plate.boundary_type;
    job.elastic_modulus = plate.elastic_modulus;
    job.poisson_ratio = plate.poisson_ratio;
    job.thickness = plate.thickness;
    job.load = plate.load;
    job.start_radius = plate.start_radius;
    job.end_radius = plate.end_radius;
    job.interval_count = plate.interval_count;
    job.pi = plate_pi;
    job.step = (plate.end_radius - plate.start_radius) / static_cast<double>(step_count);
    job.rigidity = flexural_rigidity(job);
    job.radius = 123.0;
    job.state[0] = 1.0;
    job.state[1] = 2.0;
    job.state[2] = 3.0;
}

}  // namespace plate_test
