// The summary of a parameter study as a workbook.
#pragma once

#include <filesystem>

#include "engine/study_summary.h"
#include "engine_names.h"

namespace plate_ctl {

// The summary as a workbook: a "summary" sheet with the same columns as the
// CSV (numbers as numbers, a non-finite one as its text), and a "study" sheet
// with every parameter's value or the values it was varied over, as given. Throws a failure
// when it cannot be written.
void write_summary_workbook(const std::filesystem::path& file, const study& s,
                            const study_results& results, unit_system units);

}  // namespace plate_ctl
