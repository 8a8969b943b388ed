// The cases of a study cut into contiguous ranges, each on a thread of its
// own, for the checks of every case before any is computed: the helpers that
// the Python module uses too, one copy for both (engine/case_ranges.h).
#pragma once

#include "engine/case_ranges.h"

namespace plate_ctl {

using plate::case_range_count;
using plate::check_cases_on_threads;
using plate::for_each_case_range;

}  // namespace plate_ctl
