// A result table shown as text, and its bytes delivered.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plate_ctl {

// Shift_JIS (code page 932) bytes as UTF-8. A byte that starts no valid
// character becomes U+FFFD, so a damaged header still prints.
std::string shift_jis_to_utf8(const std::string& bytes);

// The table as text for a terminal or a pipe: the header line decoded to
// UTF-8, the rest as written, and every CR LF turned into LF.
std::string table_as_text(const std::string& table);

// Delivers a table's bytes: to `output` byte for byte, to standard output
// for "-", or to standard output as text (see table_as_text) when there is no
// output. Throws a failure when they cannot be written.
void deliver_table(const std::string& table, const std::optional<std::filesystem::path>& output);

}  // namespace plate_ctl
