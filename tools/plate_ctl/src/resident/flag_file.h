// plate_ctl's side of the flag-file handshake: "flag.txt" in the solver's
// directory, whose first byte is the request or the answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>


namespace plate_ctl {

// What the flag holds at one reading: nothing when there is no flag file,
// else its bytes (possibly none, as while the solver rewrites it).
std::optional<std::string> read_flag_bytes(const std::filesystem::path& dir);

// The first byte of the flag, or nothing when the file is missing or empty.
std::optional<char> flag_code(const std::filesystem::path& dir);

// Writes `code` as the whole of the flag; throws a failure when it cannot.
void write_flag_code(const std::filesystem::path& dir, char code);

// What the flag holds, in words for a message: `"1"`, `nothing (it is
// empty)`, `no flag.txt`; bytes that are not printable ASCII are escaped.
std::string describe_flag(const std::filesystem::path& dir);


}  // namespace plate_ctl
