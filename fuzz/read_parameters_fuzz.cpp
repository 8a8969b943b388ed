// libFuzzer target: the parameter reader on arbitrary bytes of "IN_FM.txt".
//
// Besides running clean under AddressSanitizer and UndefinedBehaviorSanitizer
// (no read or write outside the 100 x 10 x 200 grid, whatever the lines, tabs
// and cell lengths), every input must keep three rules of the file's format:
// a regular file always reads; a carriage return counts nowhere, so the same
// bytes without any give the same nine parameters; and nothing after the
// hundredth line break counts, so bytes appended there change nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "scratch_dir.h"
#include "table_shape.h"

namespace {

// The nine parameters as bit patterns: a NaN read equals the same NaN.
struct parameters {
    std::int32_t load_type, boundary_type, interval_count;
    std::uint64_t reals[6];

    bool operator==(const parameters& other) const {
        return load_type == other.load_type && boundary_type == other.boundary_type &&
               interval_count == other.interval_count &&
               std::memcmp(reals, other.reals, sizeof reals) == 0;
    }
};

std::uint64_t bits(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

parameters read_back(const std::string& bytes) {
    write_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    plate_job = plate_job_record{};
    if (!read_parameters()) fuzz_fail("a regular file did not read");
    const plate_job_record& job = plate_job;
    return parameters{job.load_type,
                      job.boundary_type,
                      job.interval_count,
                      {bits(job.elastic_modulus), bits(job.poisson_ratio), bits(job.thickness),
                       bits(job.load), bits(job.start_radius), bits(job.end_radius)}};
}

void expect_same(const parameters& expected, const std::string& bytes, const char* rule) {
    if (read_back(bytes) == expected) return;
    fuzz_fail(rule);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const in_scratch_dir here;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const parameters read = read_back(bytes);

    std::string without_returns;
    for (const char c : bytes)
        if (c != '\r') without_returns.push_back(c);
    if (without_returns.size() != bytes.size())
        expect_same(read, without_returns, "carriage returns removed");

    std::size_t line_breaks = 0, end_of_grid = std::string::npos;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && ++line_breaks == input_rows) {
            end_of_grid = i + 1;
            break;
        }
    }
    if (end_of_grid != std::string::npos) {
        expect_same(read, bytes.substr(0, end_of_grid), "bytes after line 100 cut off");
        expect_same(read, bytes.substr(0, end_of_grid) + "x\t-\t7\r\n\t\t9\n",
                    "bytes after line 100 replaced");
    }
    return 0;
}
