// Reads the parameter table "IN_FM.txt" into the job record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/plate_job.h"

// Capacity of the parameter table: lines, cells on a line, text bytes in a cell.
constexpr int input_rows = 100;
constexpr int input_columns = 10;
constexpr int input_cell_size = 200;  // 199 bytes of text and the terminating NUL

// Reads "IN_FM.txt" and converts the third cell of lines 2 to 10 into the nine
// parameters of `plate_job`, in the order load_type, boundary_type,
// elastic_modulus, poisson_ratio, thickness, load, start_radius, end_radius,
// interval_count. Lines end at LF; every CR is dropped. Text beyond the
// capacity is ignored; a cell that the file never wrote reads as empty, so 0.
// Returns false, leaving the record untouched, when the file cannot be opened
// or read.
bool read_parameters();

// The number of values a parameter file holds: the third cell of lines 2 to 10.
constexpr int parameter_cell_count = 9;

// The value cells of a parameter file as the reader keeps them: the third cell
// of lines 2 to 10, in file order, each cut after 199 bytes, CRs dropped, and
// empty where the file never wrote it.
struct parameter_cells {
    char text[parameter_cell_count][input_cell_size];
};

// Reads the value cells from the bytes of a parameter file, byte for byte as
// read_parameters reads "IN_FM.txt", so a controller can see in advance what
// the solver will make of a file.
parameter_cells parameter_cells_from_bytes(const char* bytes, std::size_t size);

// Converts the value cells into the nine parameters of `plate_job`, as
// read_parameters does after reading the file.
void store_parameters(const parameter_cells& cells);

// The same conversion into the nine parameters of `job`, leaving every other
// field as it was: a controller can read a file exactly as the solver will
// without touching the process's job record.
void store_parameters(const parameter_cells& cells, plate_job_record& job);

// The integer conversion of a cell: leading white space skipped, an optional
// sign, decimal digits up to the first byte that is no digit, 0 when nothing
// converts. Values beyond the 32-bit range saturate at its ends.
std::int32_t cell_to_int32(const char* text);

// The real conversion of a cell: the C library's decimal conversion, with a
// full stop as the decimal mark (the process never changes its locale).
double cell_to_double(const char* text);
