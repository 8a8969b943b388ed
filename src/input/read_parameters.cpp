#include "input/read_parameters.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "job/plate_job.h"
#include "job/platform.h"

std::int32_t cell_to_int32(const char* text) {
    // strtoll saturates at the 64-bit range, far beyond any 32-bit value, so
    // clamping its result saturates at the 32-bit range.
    const long long value = std::strtoll(text, nullptr, 10);
    constexpr long long lowest = std::numeric_limits<std::int32_t>::min();
    constexpr long long highest = std::numeric_limits<std::int32_t>::max();
    if (value < lowest) return static_cast<std::int32_t>(lowest);
    if (value > highest) return static_cast<std::int32_t>(highest);
    return static_cast<std::int32_t>(value);
}

double cell_to_double(const char* text) { return std::strtod(text, nullptr); }

bool read_parameters() {
    std::FILE* file = platform_open("IN_FM.txt", file_mode::read);
    // Without the file there is nothing to compute: the caller skips the job
    // rather than run it on the previous job's numbers.
    if (file == nullptr) return false;

    // The grid starts zeroed, so every cell is NUL-terminated whatever the file
    // holds: a cell the file never reached reads as empty, and a cell that the
    // end of the file cuts off still ends there. Each cell is visited at most
    // once, so no terminator needs to be stored as a cell ends.
    char input_grid[input_columns][input_rows][input_cell_size] = {};

    int column = 0;
    int row = 0;
    int position = 0;
    for (int c = std::fgetc(file); c != EOF && row < input_rows; c = std::fgetc(file)) {
        switch (c) {
            case '\n':
                column = 0;
                ++row;
                position = 0;
                break;
            case '\t':
                // Cells after the tenth of a line are ignored; the count stops
                // there, so no number of tabs can overflow it.
                if (column < input_columns) ++column;
                position = 0;
                break;
            case '\r':
                break;
            default:
                // Bytes after the 199th of a cell are dropped.
                if (column < input_columns && position < input_cell_size - 1) {
                    input_grid[column][row][position] = static_cast<char>(c);
                    ++position;
                }
                break;
        }
    }
    // A read that fails part-way is treated like a file that cannot be opened
    // (a directory in the file's place does not even open).
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;

    // Row r holds line r + 1; the value is the third cell.
    const auto cell = [&](int line) { return input_grid[2][line - 1]; };
    plate_job_record& job = plate_job;
    job.load_type = cell_to_int32(cell(2));
    job.boundary_type = cell_to_int32(cell(3));
    job.elastic_modulus = cell_to_double(cell(4));
    job.poisson_ratio = cell_to_double(cell(5));
    job.thickness = cell_to_double(cell(6));
    job.load = cell_to_double(cell(7));
    job.start_radius = cell_to_double(cell(8));
    job.end_radius = cell_to_double(cell(9));
    job.interval_count = cell_to_int32(cell(10));
    return true;
}
