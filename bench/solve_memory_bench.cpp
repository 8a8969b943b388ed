// Peak memory of `plate_ctl solve` on large jobs, to a file in each format:
// the program is run as a child process and its largest resident set is read
// from the kernel's account of it when it ends (wait4). Each case runs once;
// the figure that matters is the counter max_rss_MiB, the time is the job's.
// Files are written into the temporary directory and removed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                ("solve-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string parameter_file(long intervals) {
    return "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t0\n"
           "elastic_modulus\tN/mm2\t206000\npoisson_ratio\t-\t0.3\nthickness\tmm\t3\n"
           "load\tN\t1000\nstart_radius\tmm\t10\nend_radius\tmm\t50\ninterval_count\t-\t" +
           std::to_string(intervals) + "\n";
}

// Runs plate_ctl with `args`, standard output and error to /dev/null; the
// exit status and the child's peak resident set in bytes.
struct child_outcome {
    int status = -1;
    long long max_rss_bytes = 0;
};

child_outcome run_plate_ctl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // PLATE_CTL names another build's plate_ctl to measure, for a before and after.
    const char* chosen = std::getenv("PLATE_CTL");
    std::string program = chosen && *chosen ? chosen : PLATE_CTL_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null != nullptr) {
            ::dup2(::fileno(null), 1);
            ::dup2(::fileno(null), 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    child_outcome outcome;
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.max_rss_bytes = static_cast<long long>(usage.ru_maxrss) * 1024;  // kB on Linux
    }
    return outcome;
}

// solve of the worked example's plate with `intervals` intervals to a file in
// `format`.
void solve_peak_memory(benchmark::State& state, const std::string& format) {
    const long intervals = static_cast<long>(state.range(0));
    const std::filesystem::path dir = scratch_dir();
    const std::filesystem::path input = dir / "IN_FM.txt";
    std::ofstream(input) << parameter_file(intervals);
    const std::filesystem::path output = dir / ("out." + (format == "table" ? "xls" : format));
    child_outcome outcome;
    for (auto _ : state) {
        outcome = run_plate_ctl(
            {"solve", "--input", input.string(), "--format", format, "--output", output.string()});
    }
    std::error_code ignored;
    const std::uintmax_t bytes = std::filesystem::file_size(output, ignored);
    std::filesystem::remove_all(dir, ignored);
    if (outcome.status != 0) {
        state.SkipWithError(
            ("plate_ctl solve exited with " + std::to_string(outcome.status)).c_str());
        return;
    }
    state.counters["max_rss_MiB"] = static_cast<double>(outcome.max_rss_bytes) / (1024.0 * 1024.0);
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

void solve_table(benchmark::State& state) { solve_peak_memory(state, "table"); }
void solve_csv(benchmark::State& state) { solve_peak_memory(state, "csv"); }
void solve_xlsx(benchmark::State& state) { solve_peak_memory(state, "xlsx"); }

// A sheet holds at most 1,048,576 rows: a workbook stops short of 10^7.
BENCHMARK(solve_table)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(solve_csv)->Arg(100000)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(
    benchmark::kSecond);
BENCHMARK(solve_xlsx)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
