#include "resident/flag_file.h"

#include <cstdio>

#include "engine/quoted_text.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {
const char flag_name[] = "flag.txt";
}  // namespace

std::optional<std::string> read_flag_bytes(const std::filesystem::path& dir) {
    return read_file_if_present(dir / flag_name);
}

std::optional<char> flag_code(const std::filesystem::path& dir) {
    const std::optional<std::string> bytes = read_flag_bytes(dir);
    if (!bytes || bytes->empty()) return std::nullopt;
    return (*bytes)[0];
}

void write_flag_code(const std::filesystem::path& dir, char code) {
    write_whole_file(dir / flag_name, std::string(1, code));
}


std::string describe_flag(const std::filesystem::path& dir) {
    std::optional<std::string> bytes;
    try {
        bytes = read_flag_bytes(dir);
    } catch (const ctl_error& error) {
        return error.what();
    }
    if (!bytes) return "there is no flag.txt";
    if (bytes->empty()) return "flag.txt is empty";
    // A flag is one byte; a long one is shown only in part.
    constexpr std::size_t shown = 16;
    if (bytes->size() > shown)
        return "flag.txt holds " + quote_bytes(bytes->substr(0, shown)) + "...";
    return "flag.txt holds " + quote_bytes(*bytes);
}

}  // namespace plate_ctl
