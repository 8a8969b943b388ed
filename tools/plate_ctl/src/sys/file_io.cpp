#include "sys/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/ctl_error.h"

namespace plate_ctl {

ctl_error system_failure(const std::string& what, int error_number) {
    return ctl_error(exit_failed, what + ": " + std::strerror(error_number));
}

namespace {

// Reads everything from an open descriptor; false with errno set on failure.
bool read_all(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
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
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int write_error = put < 0 ? errno : EIO;
            ::close(fd);
            throw system_failure("cannot write " + file.string(), write_error);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) throw system_failure("cannot write " + file.string(), errno);
}

void check_parent_dir(const std::string& option, const std::filesystem::path& file) {
    const std::filesystem::path parent = file.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent)) {
        throw ctl_error(exit_usage, option + ": directory does not exist: " + parent.string());
    }
}

void remove_file_if_present(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        throw system_failure("cannot remove " + file.string(), errno);
    }
}

}  // namespace plate_ctl
