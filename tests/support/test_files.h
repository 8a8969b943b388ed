// Helpers shared by the tests: a scoped working directory and whole-file I/O.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace plate_test {

// Makes a fresh temporary directory and makes it the working directory for the
// life of the object; the previous working directory is restored and the
// directory removed afterwards.
class scoped_work_dir {
public:
    scoped_work_dir();
    ~scoped_work_dir();
    scoped_work_dir(const scoped_work_dir&) = delete;
    scoped_work_dir& operator=(const scoped_work_dir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// A fresh, empty temporary directory (not entered); the caller removes it.
std::filesystem::path make_temp_dir();

// The whole file as bytes; "<missing>" when there is no such file, and
// "<unreadable: reason>" when it exists but cannot be opened.
std::string read_file(const std::filesystem::path& file);

// Writes `bytes` as the whole file, in binary.
void write_file(const std::filesystem::path& file, const std::string& bytes);

// The bit pattern of a double, for exact comparisons that also tell -0 from +0.
inline std::uint64_t bits(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// The double that a shortest decimal identifies.
double decimal(const char* text);

// The example job that the README documents: load type 0, boundary type 0,
// E 206000, nu 0.3, h 3, P 1000, r 10 to 50, 4 intervals; and its table.
extern const char example_parameters[];
std::string example_table();

// A parameter file with a heading line and the nine values in order.
std::string parameter_file(const std::string& load_type, const std::string& boundary_type,
                           const std::string& elastic_modulus, const std::string& poisson_ratio,
                           const std::string& thickness, const std::string& load,
                           const std::string& start_radius, const std::string& end_radius,
                           const std::string& interval_count);

}  // namespace plate_test
