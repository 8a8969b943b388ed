// The long differential run of the table's number formatter against the C
// library's "%f": formats the first COUNT values of the case stream
// (fixed_field_cases.h) both ways, on THREADS threads, and exits 1 listing the
// first differences when any value prints differently.
//
//   fixed_field_check [COUNT [THREADS]]     (defaults: 100000000 and 4)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixed_field_cases.h"
#include "output/write_result_table.h"

// Splits the case indices among worker threads, each of which prints its values both ways and
// compares length and bytes. The workers share two atomic totals and a mutex for the report lines.
// Totals are read only after all workers have joined. Exit status is 0 for no differences, 1 for
// some and 2 for rejected arguments.
int main(int argc, char** argv) {
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000u;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 4u;
    // Text without leading digits parses as 0, so it ends here too.
    if (count == 0 || threads == 0 || threads > 64) {
        std::fprintf(stderr, "usage: fixed_field_check [COUNT [THREADS]]\n");
        return 2;
    }
    std::atomic<std::uint64_t> failures{0};
    std::atomic<std::uint64_t> non_finite{0};
    std::mutex report;
    const auto start = std::chrono::steady_clock::now();

    const auto run = [&](unsigned part) {
        // One char longer than actual because snprintf adds a terminating NUL; the formatter's
        // field is used by its returned size instead.
        char expected[longest_fixed_field + 1];
        char actual[longest_fixed_field];
        std::uint64_t local_non_finite = 0;
        // Strided split: with 4 threads, part 1 takes cases 1, 5, 9 and so on, so no case is
        // skipped or done twice.
        for (std::uint64_t i = part; i < count; i += threads) {
            const double value = fixed_field_cases::value_at(i);
            const int length = std::snprintf(expected, sizeof expected, "%f", value);
            const std::size_t size = format_fixed_field(actual, value);
            if (!std::isfinite(value)) ++local_non_finite;
            // The lengths are compared first, so memcmp runs only when both fields hold size
            // chars.
            if (length < 0 || static_cast<std::size_t>(length) != size ||
                std::memcmp(expected, actual, size) != 0) {
                // fetch_add returns the count before this one, so exactly the first 20 differences
                // across all threads get printed; later ones are only counted.
                if (failures.fetch_add(1) < 20) {
                    const std::lock_guard<std::mutex> lock(report);
                    std::printf("case %llu, bits %016llx: \"%%f\" %s, formatter %.*s\n",
                                static_cast<unsigned long long>(i),
                                static_cast<unsigned long long>(fixed_field_cases::bits_of(value)),
                                expected, static_cast<int>(size), actual);
                }
            }
        }
        non_finite += local_non_finite;
    };
    std::vector<std::thread> workers;
    // Each thread copies the closure, but its captures still refer to main's locals, which must
    // outlive the joins.
    for (unsigned part = 0; part < threads; ++part) workers.emplace_back(run, part);
    for (std::thread& worker : workers) worker.join();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu values (%llu infinite or NaN), %llu differences, %.0f s on %u threads\n",
                static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(non_finite.load()),
                static_cast<unsigned long long>(failures.load()), seconds, threads);
    return failures == 0 ? 0 : 1;
}
