#include "support/test_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace plate_test {

std::filesystem::path make_temp_dir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto dir = base / ("plate_test_" + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) return dir;
    }
}

namespace {

// Removes a test's directory and everything in it, whatever it left behind.
void remove_test_dir(const std::filesystem::path& dir) {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

temp_dir::temp_dir() : path_(make_temp_dir()) {}

temp_dir::~temp_dir() { remove_test_dir(path_); }

scoped_work_dir::scoped_work_dir()
    : previous_(std::filesystem::current_path()), dir_(make_temp_dir()) {
    std::filesystem::current_path(dir_);
}

scoped_work_dir::~scoped_work_dir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    remove_test_dir(dir_);
}

std::string read_file(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    if (in == nullptr) {
        // Absence is an expected answer; any other failure is told apart.
        if (errno == ENOENT) return "<missing>";
        return std::string("<unreadable: ") + std::strerror(errno) + ">";
    }
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    return bytes;
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

double decimal(const char* text) { return std::strtod(text, nullptr); }

std::string parameter_file(const std::string& load_type, const std::string& boundary_type,
                           const std::string& elastic_modulus, const std::string& poisson_ratio,
                           const std::string& thickness, const std::string& load,
                           const std::string& start_radius, const std::string& end_radius,
                           const std::string& interval_count) {
    std::ostringstream out;
    out << "name\tunit\tvalue\n"
        << "load_type\t-\t" << load_type << "\n"
        << "boundary_type\t-\t" << boundary_type << "\n"
        << "elastic_modulus\tN/mm2\t" << elastic_modulus << "\n"
        << "poisson_ratio\t-\t" << poisson_ratio << "\n"
        << "thickness\tmm\t" << thickness << "\n"
        << "load\tN\t" << load << "\n"
        << "start_radius\tmm\t" << start_radius << "\n"
        << "end_radius\tmm\t" << end_radius << "\n"
        << "interval_count\t-\t" << interval_count << "\n";
    return out.str();
}

bool contains(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

const char example_parameters[] =
    "name\tunit\tvalue\n"
    "load_type\t-\t0\n"
    "boundary_type\t-\t0\n"
    "elastic_modulus\tN/mm2\t206000\n"
    "poisson_ratio\t-\t0.3\n"
    "thickness\tmm\t3\n"
    "load\tN\t1000\n"
    "start_radius\tmm\t10\n"
    "end_radius\tmm\t50\n"
    "interval_count\t-\t4\n";

std::vector<std::string> example_assignments() {
    return {"load_type=0", "boundary_type=0", "elastic_modulus=206000",
            "poisson_ratio=0.3", "thickness=3", "load=1000",
            "start_radius=10", "end_radius=50", "interval_count=4"};
}

std::string example_with(int line, const std::string& cell) {
    std::string file = example_parameters;
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = file.find('\n', start) + 1;
    const std::size_t value = file.find('\t', file.find('\t', start) + 1) + 1;
    return file.replace(value, file.find('\n', value) - value, cell);
}

namespace {
const char example_rows[] =
    "10.000000\t0.000000\t0.000000\t-0.000368\t187.246105\t124.830737\t0.000000\r\n"
    "20.000000\t-0.011193\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"
    "30.000000\t-0.030004\t-0.001835\t0.000037\t-9.418260\t-6.278840\t-0.002753\r\n"
    "40.000000\t-0.045453\t-0.001159\t0.000095\t-43.718896\t-29.145931\t-0.001738\r\n"
    "50.000000\t-0.051586\t0.000000\t0.000135\t-68.904497\t-45.936331\r\n";
}  // namespace

std::string example_table() {
    return std::string(
               "\x94\xBC\x8C\x61\t\x95\xCF\x88\xCA\t\x8C\x58\x8E\xCE\t\x8B\xC8\x97\xA6\t"
               "\xD3\xB0\xD2\xDD\xC4Mr\t\x89\x9E\x97\xCD\x83\xD0r\t"
               "\x83\x73\x83\x62\x83\x60\x8C\xEB\x8D\xB7Pe\r\n") +
           example_rows;
}

std::string example_table_text() {
    std::string rows = example_rows;
    rows.erase(std::remove(rows.begin(), rows.end(), '\r'), rows.end());
    // 半径 変位 傾斜 曲率 ﾓｰﾒﾝﾄMr 応力σr ピッチ誤差Pe, written as UTF-8 bytes.
    return "\xE5\x8D\x8A\xE5\xBE\x84\t\xE5\xA4\x89\xE4\xBD\x8D\t\xE5\x82\xBE\xE6\x96\x9C\t"
           "\xE6\x9B\xB2\xE7\x8E\x87\t"
           "\xEF\xBE\x93\xEF\xBD\xB0\xEF\xBE\x92\xEF\xBE\x9D\xEF\xBE\x84Mr\t"
           "\xE5\xBF\x9C\xE5\x8A\x9B\xCF\x83r\t"
           "\xE3\x83\x94\xE3\x83\x83\xE3\x83\x81\xE8\xAA\xA4\xE5\xB7\xAEPe\n" +
           rows;
}

std::string with_crlf_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace plate_test
