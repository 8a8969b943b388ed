// libFuzzer target: a whole job, from arbitrary bytes of "IN_FM.txt" to the
// table, in a scratch directory.
//
// Besides running clean under AddressSanitizer and UndefinedBehaviorSanitizer
// (any modulus, ratio, radii or load: NaN, infinities, zeros, the largest
// doubles that "%f" spells out in 317 characters), every job must leave a
// whole table: the header, one row of seven fields before every tenth step,
// a final row of six, every line ended by CR LF, every field a "%f" number.
//
// The work is bounded. The interval count is any 32-bit value the file spells,
// and a job takes 31 integrations of 10 x count steps (wrapped to 32 bits):
// up to 2^31 steps would make one input run for minutes. Inputs whose step
// count is above max_steps are skipped (returned as rejected, so they do not
// enter the corpus). They are not clamped: a clamped count would run a job that
// the file does not ask for, and the solver itself must not change for the
// fuzzer. Skipping loses nothing the sanitizers could see, since a larger count
// only repeats the same step and row code; the wrap-around of the count itself
// is covered by the unit tests of step_count_for, and a count that wraps to a
// small or negative step count is run here like any other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "job/plate_job.h"
#include "input/read_parameters.h"
#include "output/write_result_table.h"
#include "scratch_dir.h"

namespace {

// About 31 000 Runge-Kutta steps and 100 rows: a millisecond or so.
constexpr std::int32_t max_steps = 1000;

[[noreturn]] void fail(const char* what, std::size_t line) {
    std::fprintf(stderr, "table line %zu: %s\n", line, what);
    std::abort();
}

// One "%f" field: an optional minus, digits, a point and six decimals; or
// what "%f" makes of a NaN or an infinity.
bool is_fixed_field(const std::string& field) {
    if (field == "nan" || field == "-nan" || field == "inf" || field == "-inf") return true;
    std::size_t i = field.size() > 0 && field[0] == '-' ? 1 : 0;
    const std::size_t digits_start = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == digits_start || i >= field.size() || field[i] != '.') return false;
    if (field.size() - i - 1 != 6) return false;
    for (++i; i < field.size(); ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

std::string read_table() {
    std::string table;
    if (std::FILE* file = std::fopen("OUT_M.xls", "rb")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) table.append(buffer, got);
        std::fclose(file);
    } else {
        fail("no table", 0);
    }
    return table;
}

void check_table(const std::string& table, std::int32_t steps) {
    const std::string header(result_table_header, result_table_header_size);
    if (table.compare(0, header.size(), header) != 0) fail("no header", 1);
    const std::size_t rows = (steps > 0 ? (static_cast<std::size_t>(steps) + 9) / 10 : 0) + 1;
    std::size_t at = header.size(), line = 1;
    for (std::size_t row = 1; row <= rows; ++row) {
        ++line;
        const std::size_t end = table.find("\r\n", at);
        if (end == std::string::npos) fail("missing or cut short", line);
        const std::string text = table.substr(at, end - at);
        const std::size_t fields = row < rows ? 7 : 6;
        std::size_t start = 0;
        for (std::size_t f = 1; f <= fields; ++f) {
            const std::size_t tab = f < fields ? text.find('\t', start) : text.size();
            if (tab == std::string::npos) fail("too few fields", line);
            if (!is_fixed_field(text.substr(start, tab - start)))
                fail("a field is no %f number", line);
            start = tab + 1;
        }
        if (start != text.size() + 1) fail("too many fields", line);
        at = end + 2;
    }
    if (at != table.size()) fail("bytes after the final row", line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_input(data, size);
    // A first read, only to learn the step count the job would take.
    plate_job = plate_job_record{};
    if (!read_parameters()) fail("the parameters did not read", 0);
    const std::int32_t steps = step_count_for(plate_job.interval_count);
    if (steps > max_steps) return -1;

    // Every job from the record as a fresh process holds it, so that each
    // input gives the same job whatever ran before it.
    plate_job = plate_job_record{};
    std::remove("OUT_M.xls");
    if (!run_job()) fail("the job did not vouch for its table", 0);
    check_table(read_table(), steps);
    return 0;
}
