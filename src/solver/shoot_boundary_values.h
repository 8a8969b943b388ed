// Meets the plate's edge conditions by shooting on the one free start value.
#pragma once

#include <cstdint>

// For boundary type 0 (w = w' = 0 at r0, w' = 0 at the end), 1 (w = 0 and
// Mr = 0 at r0, w' = 0 at the end) and 2 (w = w' = 0 at r0, Mr = 0 at the end):
// ten Newton iterations on the free start value (curvature for 0 and 2, slope
// for 1), each from three trial integrations of `step_count` steps at the value
// and at +-0.001, with no convergence test. Leaves `plate_job.radius` at r0 and
// `plate_job.state` at the start state of the value found. Any other boundary
// type leaves the record as it was.
void shoot_boundary_values(std::int32_t step_count);
