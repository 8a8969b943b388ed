// The result rows as a workbook (libxlsxwriter): a "results" sheet, a
// "parameters" sheet and native charts of w, Mr and sigma-r against r.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/result_table.h"
#include "engine/results_csv.h"
#include "engine/solve_job.h"
#include "engine/units.h"
#include "engine_names.h"

namespace plate_ctl {

// The rows that one sheet of a workbook can hold, its heading row included.
constexpr long long sheet_row_limit = 1048576;

// Refuses (status 2) a workbook whose results sheet, a heading row and the
// rows of a table of `interval_count` intervals, would pass the sheet's row
// limit, with the count and what to do instead. Called before any computing.
void check_results_fit_a_sheet(std::int32_t interval_count);

// Writes the workbook to `file`. "results" holds one header row of names with
// units, frozen, then one row of numbers a result row: the table's seven
// columns and the four surface stresses, as the CSV has them (the final row
// leaves Pe blank; with stress_cells::left_empty the stresses are blank; an
// infinity or NaN, which a workbook cannot hold as a number, is the text inf,
// -inf or nan); "parameters" holds the nine inputs and the
// rigidity D, when `parameters` is given. Numbers are written as
// libxlsxwriter writes them, with 16 significant digits. Throws a failure,
// leaving no file behind, when the workbook cannot be written.
void write_workbook(const std::filesystem::path& file, const std::vector<table_row>& rows,
                    const job_parameters* parameters, unit_system units,
                    stress_cells stresses = stress_cells::written);

// Sheets above this many rows are written in libxlsxwriter's constant-memory
// mode (see write_workbook_file): the same numbers, the heading's strings in
// their cells.
constexpr long long constant_memory_rows = 65536;

// Hands every row of a job to `take`, in order.
using table_row_sink = std::function<void(const table_row& row)>;
using table_row_source = std::function<void(const table_row_sink& take)>;

// The workbook of write_workbook, its rows coming from `rows` as they are
// made: `row_count` says how many it gives. The same bytes as write_workbook
// of those rows.
void write_workbook_streamed(const std::filesystem::path& file, std::uint64_t row_count,
                             const table_row_source& rows, const job_parameters* parameters,
                             unit_system units, stress_cells stresses = stress_cells::written);

}  // namespace plate_ctl
