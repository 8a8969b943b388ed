#include "table_shape.h"

#include <cstdio>
#include <cstdlib>

#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "scratch_dir.h"

namespace {
void (*before_fail)() = nullptr;
}  // namespace

void set_before_fuzz_fail(void (*undo)()) { before_fail = undo; }

void fuzz_fail(const char* what) {
    if (before_fail != nullptr) before_fail();
    // The fuzzer writes the failing input by a path that may be relative.
    leave_scratch_dir();
    std::fprintf(stderr, "plate fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

[[noreturn]] void fail_at(const char* what, std::size_t line) {
    if (before_fail != nullptr) before_fail();
    leave_scratch_dir();
    std::fprintf(stderr, "plate fuzz: table line %zu: %s\n", line, what);
    std::fflush(stderr);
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

unsigned long long jobs_run = 0, jobs_integrating = 0;

void print_job_counts() {
    std::fprintf(stderr, "plate fuzz: jobs: %llu, integrating: %llu\n", jobs_run,
                 jobs_integrating);
}

}  // namespace

void check_table_shape(const std::string& table, std::int32_t steps) {
    const std::string header(result_table_header, result_table_header_size);
    if (table.compare(0, header.size(), header) != 0) fail_at("no header", 1);
    const std::size_t rows = static_cast<std::size_t>(result_row_count(steps));
    std::size_t at = header.size(), line = 1;
    for (std::size_t row = 1; row <= rows; ++row) {
        ++line;
        const std::size_t end = table.find("\r\n", at);
        if (end == std::string::npos) fail_at("missing or cut short", line);
        const std::string text = table.substr(at, end - at);
        const std::size_t fields = row < rows ? 7 : 6;
        std::size_t start = 0;
        for (std::size_t f = 1; f <= fields; ++f) {
            const std::size_t tab = f < fields ? text.find('\t', start) : text.size();
            if (tab == std::string::npos) fail_at("too few fields", line);
            if (!is_fixed_field(text.substr(start, tab - start)))
                fail_at("a field is no %f number", line);
            start = tab + 1;
        }
        if (start != text.size() + 1) fail_at("too many fields", line);
        at = end + 2;
    }
    if (at != table.size()) fail_at("bytes after the final row", line);
}

void count_job(std::int32_t steps) {
    if (jobs_run++ == 0) std::atexit(print_job_counts);
    if (steps > 0) ++jobs_integrating;
}
