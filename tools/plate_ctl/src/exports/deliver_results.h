// Where a job's results go: the table, CSV or a workbook, to a file or to
// standard output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_table.h"
#include "engine/result_format.h"
#include "engine/results_csv.h"
#include "engine/solve_job.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

struct result_delivery {
    result_format format = result_format::table;
    std::optional<std::filesystem::path> output;  // standard output when absent or "-"
    unit_system units = unit_system::n_mm;
};

// Delivers one job's results. `table` is the bytes of "OUT_M.xls"; `rows` the
// rows to export (unused for the table format), whose surface stresses are
// written or left empty as `stresses` says. The table goes to the output
// file byte for byte (to standard output for "-"), or to standard output as
// text (see table_as_text); CSV
// to the file or to standard output; a workbook to the file, which it needs.
// Throws a failure when anything cannot be written.
void deliver_results(const std::string& table, const std::vector<table_row>& rows,
                     const job_parameters* parameters, const result_delivery& delivery,
                     stress_cells stresses = stress_cells::written);

// Makes a job's rows: hands each to `receive`, in order (solve_job_streaming).
using row_producer = std::function<void(const row_receiver& receive)>;

// Delivers the rows of `produce` as deliver_results delivers the table and
// rows of the whole job, byte for byte, writing each row as it comes, so that
// no output holds more than a few kilobytes in memory (a workbook: a row; see
// write_workbook_streamed). `row_count` is the rows the job makes. A workbook
// without an output file is refused before `produce` is called.
void deliver_streamed_results(std::uint64_t row_count, const job_parameters* parameters,
                              const result_delivery& delivery, const row_producer& produce);

}  // namespace plate_ctl
