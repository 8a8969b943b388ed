#include "input/read_parameters.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "job/plate_job.h"
#include "platform/platform.h"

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

namespace {

// Takes the bytes of a parameter file one at a time and keeps the value cells.
// Lines end at LF, cells at tab; every CR is dropped. Cells after the tenth of
// a line, bytes after the 199th of a cell and lines after the 100th are
// ignored, and the counts stop there, so no input can overflow them.
struct cell_reader {
    // Zeroed, so every cell is NUL-terminated whatever the file holds: a cell
    // the file never reached reads as empty, and a cell that the end of the
    // file cuts off still ends there.
    parameter_cells cells = {};
    int column = 0;
    int row = 0;
    int position = 0;

    bool wants_more() const { return row < input_rows; }

    void take(int c) {
        switch (c) {
            case '\n':
                column = 0;
                ++row;
                position = 0;
                break;
            case '\t':
                if (column < input_columns) ++column;
                position = 0;
                break;
            case '\r':
                break;
            default:
                // Row r holds line r + 1; the values are the third cell of
                // rows 1 to 9. Every other cell is read past.
                if (column == 2 && row >= 1 && row <= parameter_cell_count &&
                    position < input_cell_size - 1) {
                    cells.text[row - 1][position] = static_cast<char>(c);
                    ++position;
                }
                break;
        }
    }
};

}  // namespace

parameter_cells parameter_cells_from_bytes(const char* bytes, std::size_t size) {
    cell_reader reader;
    for (std::size_t i = 0; i < size && reader.wants_more(); ++i) {
        reader.take(static_cast<unsigned char>(bytes[i]));
    }
    return reader.cells;
}

void store_parameters(const parameter_cells& cells) { store_parameters(cells, plate_job); }

void store_parameters(const parameter_cells& cells, plate_job_record& job) {
    const auto cell = [&](int line) { return cells.text[line - 2]; };
    job.load_type = cell_to_int32(cell(2));
    job.boundary_type = cell_to_int32(cell(3));
    job.elastic_modulus = cell_to_double(cell(4));
    job.poisson_ratio = cell_to_double(cell(5));
    job.thickness = cell_to_double(cell(6));
    job.load = cell_to_double(cell(7));
    job.start_radius = cell_to_double(cell(8));
    job.end_radius = cell_to_double(cell(9));
    job.interval_count = cell_to_int32(cell(10));
}

bool read_parameters() {
    std::FILE* file = platform_open("IN_FM.txt", file_mode::read);
    // Without the file there is nothing to compute: the caller skips the job
    // rather than run it on the previous job's numbers.
    if (file == nullptr) return false;

    cell_reader reader;
    for (int c = std::fgetc(file); c != EOF && reader.wants_more(); c = std::fgetc(file)) {
        reader.take(c);
    }
    // A read that fails part-way is treated like a file that cannot be opened
    // (a directory in the file's place does not even open).
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;

    store_parameters(reader.cells);
    return true;
}
