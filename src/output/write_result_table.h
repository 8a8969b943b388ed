// Writes the result table "OUT_M.xls": plain tab-separated text with a
// Shift_JIS header, whatever its name suggests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/plate_job.h"

// The header line as written, in code page 932, with its CR LF: radius,
// deflection, slope, curvature, moment Mr, stress sigma-r, pitch error Pe.
extern const char result_table_header[];
extern const std::size_t result_table_header_size;

// The longest text that "%f" makes of a double: -DBL_MAX has 309 integer
// digits, a sign, a point and six decimals.
constexpr std::size_t longest_fixed_field = 317;

// Room for a row of seven such fields, six tabs, CR LF and the NUL, so that no
// row is ever cut short.
constexpr std::size_t result_row_buffer_size = 7 * longest_fixed_field + 6 + 2 + 1;

// One row's values as the table prints them: the record's radius and state at
// that moment, and Mr, sigma-r and Pe derived from them.
struct result_row {
    double radius;
    double deflection;
    double slope;
    double curvature;
    double moment;
    double stress;
    double pitch_error;  // printed on sampled rows only
};

// Writes `value` into `out` (room for longest_fixed_field characters, no NUL)
// exactly as "%f" writes it, and returns the number of characters: fixed
// point, six decimals rounded from the exact binary value with halfway cases
// to even, a full stop whatever the locale, a minus sign on every negative
// value (also on -0), never an exponent. Infinities and NaNs are spelled by
// the C library's "%f", as they always were ("inf", "-inf", "nan", "-nan").
std::size_t format_fixed_field(char* out, double value);

// Formats a row into `buffer` (at least result_row_buffer_size bytes) as the
// table holds it, seven tab-separated fields or, for the final row, six, then
// CR LF and a NUL; returns its length without the NUL.
std::size_t format_row_text(char* buffer, const result_row& row, bool sampled);

// Integrates `step_count` Runge-Kutta steps from the state in `plate_job` and
// writes the header, a row of r, w, w', w'', Mr, sigma-r and Pe before every
// tenth step, and a final row without Pe after the last step. Lines end in
// CR LF on every platform. When the file cannot be opened (after retrying for
// about a second) or a write fails, the file is removed where the file system
// allows, so that no stale or partial table is read as this job's result; the
// record still ends as after a written table. Returns true when "OUT_M.xls"
// holds this job's complete table or no table at all; false when an earlier or
// partial table could be neither rewritten nor removed.
bool write_result_table(std::int32_t step_count);

// The derived quantities of a row at radius r with the state (w, slope,
// curvature), for the plate in `job`: Mr, sigma_r and, on a sampled row, Pe;
// the final row computes no Pe and carries the record's last one. Every row
// of the table is made by it.
result_row derive_row(const plate_job_record& job, double r, double w, double slope,
                      double curvature, bool sampled);

// Receives the rows of a table as they are made: `row` holds the row's values
// (the final row's pitch_error is the last sampled row's, and is not printed),
// and `text` the row's `size` bytes as the table holds them. The record's
// moment, stress and pitch error are those of the row; its radius and state
// are written only after the last step.
using result_row_sink = void (*)(void* context, const result_row* row, bool sampled,
                                 const char* text, std::size_t size);

// The integration of write_result_table, with every row handed to `sink`
// rather than written to "OUT_M.xls"; the header is not passed. A controller
// that keeps the rows in memory gets the very doubles and bytes of the table.
// Without `with_text`, the rows' bytes are not formatted: `text` is null and
// `size` 0, and every value is the same.
void integrate_result_rows(std::int32_t step_count, result_row_sink sink, void* context,
                           bool with_text = true);

// Leaves "OUT_M.xls" empty, or removes it when it cannot be emptied: the
// result of a job that could not run. Returns false when an earlier table
// could be neither emptied nor removed.
bool discard_result_table();

// Formats one row as the table holds it, into `buffer` (at least
// result_row_buffer_size bytes), and returns its length. Stores Mr, sigma-r and,
// for a sampled row, Pe in `plate_job`; the final row has no Pe field.
std::size_t format_result_row(char* buffer, bool sampled);
