// Helpers shared by every test program (the core's, the engine's and
// plate_ctl's): temporary directories, whole-file I/O, and the worked example.
// Portable: they build for every target the core builds for.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// A fresh, empty temporary directory (not entered), removed with everything in
// it at the end of the object's life.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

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

// Whether `fragment` occurs in `text`.
bool contains(const std::string& text, const std::string& fragment);

// The worked example that the README documents: load type 0, boundary type 0,
// E 206000, nu 0.3, h 3, P 1000, r 10 to 50, 4 intervals. Its parameter file
// is examples/IN_FM.txt, byte for byte (LF line ends).
extern const char example_parameters[];

// Its parameters as NAME=VALUE assignments, in the file's order.
std::vector<std::string> example_assignments();

// The worked example's file with the third cell of `line` (2 to 10) replaced by `cell`.
std::string example_with(int line, const std::string& cell);

// The solver's table of the worked example (Shift_JIS header, CR LF line
// ends), and that table as plate_ctl prints it: the header in UTF-8, LF line ends.
std::string example_table();
std::string example_table_text();

// `text` with every LF preceded by a CR, as a Windows program writes a file.
std::string with_crlf_line_ends(const std::string& text);

// A parameter file with a heading line and the nine values in order.
std::string parameter_file(const std::string& load_type, const std::string& boundary_type,
                           const std::string& elastic_modulus, const std::string& poisson_ratio,
                           const std::string& thickness, const std::string& load,
                           const std::string& start_radius, const std::string& end_radius,
                           const std::string& interval_count);

}  // namespace plate_test
