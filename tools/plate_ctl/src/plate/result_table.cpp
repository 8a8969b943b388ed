/*
 * Reads the solver's result table and hands it on. For people, table_as_text decodes the header
 * line from Shift_JIS and drops the carriage returns; for computing, parse_table splits each row
 * with cells_of and turns it into a table_row of doubles, or throws with the line that failed.
 * deliver_table chooses between the readable text and the untouched bytes by where the output
 * goes. The column functions at the end give the names and values of a row's columns by index.
 */
#include "plate/result_table.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

// The three UTF-8 bytes of U+FFFD.
const char replacement_character[] = "\xEF\xBF\xBD";

// Opens a Shift_JIS decoder: code page 932 first, as the solver writes it, or
// plain Shift_JIS where a C library knows only that.
iconv_t open_decoder() {
    iconv_t decoder = iconv_open("UTF-8", "CP932");
    if (decoder == reinterpret_cast<iconv_t>(-1)) decoder = iconv_open("UTF-8", "SHIFT_JIS");
    return decoder;
}

// Without a decoder, ASCII still passes and everything else is replaced.
std::string ascii_only(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // char may be signed, where bytes from 0x80 up are negative and would pass as ASCII
        // without the cast.
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        } else {
            out += replacement_character;
        }
    }
    return out;
}

}  // namespace

std::string shift_jis_to_utf8(const std::string& bytes) {
    const iconv_t decoder = open_decoder();
    if (decoder == reinterpret_cast<iconv_t>(-1)) return ascii_only(bytes);

    std::string out;
    // iconv takes a pointer to non-const input and advances it, so it works on a copy.
    std::string input = bytes;
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[256];
    while (in_left > 0) {
        char* put = buffer;
        std::size_t put_left = sizeof buffer;
        const std::size_t result = iconv(decoder, &in, &in_left, &put, &put_left);
        // Appended before the result is looked at: iconv may have converted characters before it
        // stopped, and they would be lost otherwise.
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        // The buffer is full, not the input bad: the next round goes on from `in` with the buffer
        // empty again.
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: replace its first byte and go on.
        out += replacement_character;
        ++in;
        --in_left;
        // Puts the decoder back into its initial state, so the bad sequence does not affect the
        // bytes after it.
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(decoder);
    return out;
}

std::string table_as_text(const std::string& table) {
    // Only the header goes through the decoder; the rows are appended as they are. A table without
    // a line feed is all header, and the rest is then empty.
    const std::size_t header_end = table.find('\n');
    const std::size_t split = header_end == std::string::npos ? table.size() : header_end;
    std::string text = shift_jis_to_utf8(table.substr(0, split)) + table.substr(split);

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only before a line feed; one standing alone is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Keeps empty cells, so positions stay true: "1\t\t2" gives "1", "" and "2", a trailing tab adds
// an empty cell, and an empty line gives one empty cell.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return cells;
        start = tab + 1;
    }
}

namespace {

bool to_number(const std::string& cell, double& value, bool finite_only) {
    // On an empty cell strtod stops at the terminating zero at once, which the test below would
    // take for a number fully read.
    if (cell.empty()) return false;
    char* end = nullptr;
    value = std::strtod(cell.c_str(), &end);
    return *end == '\0' && (!finite_only || std::isfinite(value));
}

}  // namespace

std::vector<table_row> parse_table(const std::string& table, const std::string& name,
                                   bool finite_only) {
    std::vector<table_row> rows;
    for_each_row_line(table, [&](const std::string& line, int line_number) {
        const std::vector<std::string> cells = cells_of(line);
        for (std::size_t i = 0; finite_only && i < cells.size(); ++i) {
            const std::string& cell = cells[i];
            // Steps over a sign, so that "-nan" and "+inf" are recognised like "nan" and "inf".
            // This pass comes before the conversion so that the message can name the column and
            // the cause, not just a malformed row.
            const std::size_t sign = !cell.empty() && (cell[0] == '-' || cell[0] == '+') ? 1 : 0;
            if (cell.compare(sign, 3, "nan") == 0 || cell.compare(sign, 3, "inf") == 0) {
                throw ctl_error(exit_failed,
                                name + ": line " + std::to_string(line_number) + ", column " +
                                    std::to_string(i + 1) + " holds " + cell +
                                    ": the job's numbers are not finite, so there is nothing to "
                                    "plot (plate_ctl run checks the parameters that cause this)");
            }
        }
        // Starts as zeros, so a row of six cells gets a seventh value of 0, and the flag at the
        // end of table_row tells it from a row that holds one.
        std::array<double, 7> numbers{};
        bool numeric = cells.size() >= 6 && cells.size() <= 7;
        for (std::size_t i = 0; numeric && i < cells.size(); ++i) {
            numeric = to_number(cells[i], numbers[i], finite_only);
        }
        if (!numeric) {
            throw ctl_error(exit_failed, name + ": line " + std::to_string(line_number) +
                                             " is not a row of six or seven " +
                                             (finite_only ? "finite numbers" : "numbers"));
        }
        rows.push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
                        numbers[6], cells.size() == 7});
    });
    if (rows.empty()) throw ctl_error(exit_failed, name + ": the table has no rows to plot");
    return rows;
}

// Without an output the table is shown as UTF-8 text; with "-" or a file name its bytes go out
// unchanged, still in the solver's encoding and line endings.
void deliver_table(const std::string& table, const std::optional<std::filesystem::path>& output) {
    if (!output) {
        write_to_stdout(table_as_text(table));
    } else if (output->string() == "-") {
        write_to_stdout(table);
    } else {
        write_file_atomically(*output, table);
    }
}

namespace {

struct column_names {
    const char* symbol;
    const char* words;
};

// Indexed directly by result_column::index, so the entries must stand in the order of its
// enumerators.
const column_names names_of_columns[result_column_count] = {
    {"r", "radius"},        {"w", "deflection"},          {"slope", "slope"},
    {"curvature", "curvature"}, {"Mr", "moment Mr"},       {"sigma_r", "stress sigma_r"},
    {"Pe", "pitch error Pe"},
};

}  // namespace

const char* column_symbol(result_column::index column) { return names_of_columns[column].symbol; }

const char* column_words(result_column::index column) { return names_of_columns[column].words; }

double column_value(const table_row& row, result_column::index column) {
    switch (column) {
        case result_column::radius: return row.radius;
        case result_column::deflection: return row.deflection;
        case result_column::slope: return row.slope;
        case result_column::curvature: return row.curvature;
        case result_column::moment: return row.moment;
        case result_column::stress: return row.stress;
        // Leaves the switch for the return below it, so the function returns a value on every
        // path.
        case result_column::pitch_error: break;
    }
    return row.pitch_error;
}

}  // namespace plate_ctl
