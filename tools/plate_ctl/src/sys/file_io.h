// Whole-file reads and writes with errors that name the file, and the
// descriptor-level reads and writes beneath them, which go on where a signal
// cuts a call short.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace plate_ctl {

// Calls `call` again for as long as it fails with EINTR, the mark of a call
// that a signal handler cut short; returns what the last call returned. A
// call reports failure by a negative result, as read, write and waitpid do.
template <typename Call>
auto retry_on_eintr(const Call& call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// Writes all `size` bytes to `fd`; false when a write fails (errno says why,
// EIO when the descriptor took no byte). Only write is called, so a signal
// handler may use it too.
bool write_fully(int fd, const void* data, std::size_t size);

// Reads up to `size` bytes from `fd`; the count read, which is short only at
// the end of the file or on an error (errno then says which).
std::size_t read_fully(int fd, void* data, std::size_t size);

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

// The extension of a file's name in lower case, with its point: ".svg".
std::string lower_extension(const std::filesystem::path& file);

// Writes `bytes` to standard output; throws a failure when they do not all go.
void write_to_stdout(const std::string& bytes);

// Removes a file if it is there (never a directory); throws a failure when
// it exists and cannot be removed.
void remove_file_if_present(const std::filesystem::path& file);

}  // namespace plate_ctl
