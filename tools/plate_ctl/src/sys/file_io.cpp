#include "sys/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sys/ctl_error.h"

namespace plate_ctl {

ctl_error system_failure(const std::string& what, int error_number) {
    return ctl_error(exit_failed, what + ": " + std::strerror(error_number));
}

bool write_fully(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = retry_on_eintr([&] { return ::write(fd, bytes, size); });
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

std::size_t read_fully(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = retry_on_eintr([&] { return ::read(fd, bytes + done, size - done); });
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

namespace {

// Reads everything from an open descriptor; false with errno set on failure.
bool read_all(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::optional<std::string> read_file_if_present(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw system_failure("cannot read " + file.string(), errno);
    }
    std::string bytes;
    const bool read = read_all(fd, bytes);
    const int read_error = errno;
    ::close(fd);
    if (!read) throw system_failure("cannot read " + file.string(), read_error);
    return bytes;
}

std::string read_whole_file(const std::filesystem::path& file, int status) {
    try {
        if (auto bytes = read_file_if_present(file)) return *bytes;
        throw ctl_error(status, "cannot read " + file.string() + ": no such file");
    } catch (const ctl_error& error) {
        throw ctl_error(status, error.what());
    }
}

void write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw system_failure("cannot write " + file.string(), errno);
    if (!write_fully(fd, bytes.data(), bytes.size())) {
        const int write_error = errno;
        ::close(fd);
        throw system_failure("cannot write " + file.string(), write_error);
    }
    if (::close(fd) != 0) throw system_failure("cannot write " + file.string(), errno);
}

void check_parent_dir(const std::string& option, const std::filesystem::path& file) {
    const std::filesystem::path parent = file.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent)) {
        throw ctl_error(exit_usage, option + ": directory does not exist: " + parent.string());
    }
}

std::string lower_extension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

void write_to_stdout(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw ctl_error(exit_failed, "cannot write the results to standard output");
    }
}

void remove_file_if_present(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        throw system_failure("cannot remove " + file.string(), errno);
    }
}

}  // namespace plate_ctl
