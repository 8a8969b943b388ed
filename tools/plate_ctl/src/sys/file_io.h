// Whole-file reads and writes with errors that name the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plate_ctl {

// The whole file as bytes; nothing when it does not exist. Any other failure
// to read it (a directory, no permission) throws a failure.
std::optional<std::string> read_file_if_present(const std::filesystem::path& file);

// The whole file as bytes; throws `status` with a message naming the file
// when it cannot be read.
std::string read_whole_file(const std::filesystem::path& file, int status);

// Writes `bytes` as the whole file, creating or emptying it; throws a failure
// naming the file when any part cannot be written.
void write_whole_file(const std::filesystem::path& file, const std::string& bytes);

// A file that is to be written needs an existing directory to go in: throws
// a usage error naming `option` and the directory when it is missing.
void check_parent_dir(const std::string& option, const std::filesystem::path& file);

// Removes a file if it is there (never a directory); throws a failure when
// it exists and cannot be removed.
void remove_file_if_present(const std::filesystem::path& file);

}  // namespace plate_ctl
