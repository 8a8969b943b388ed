#include "sys/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "sys/child_process.h"
#include "sys/ctl_error.h"

namespace plate_ctl {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> temporaries_made{0};

// Where the new file goes, and how.
struct target {
    fs::path path;           // the name to rename over: `file`, or where its link leads
    bool replaced = true;    // false: no regular file can be put there, write into it
    bool existed = false;    // a file already holds the name
    mode_t mode = 0666;      // the permission bits of the new file
    bool keep_mode = false;  // `mode` is an existing file's, to be set exactly
};

std::string left_as_it_was(const fs::path& file, bool existed) {
    return existed ? "; " + file.string() + " was left as it was"
                   : "; no " + file.string() + " was made";
}

ctl_error write_failure(const fs::path& file, bool existed, int error_number) {
    return ctl_error(exit_failed, "cannot write " + file.string() + ": " +
                                      std::strerror(error_number) + left_as_it_was(file, existed));
}

target find_target(const fs::path& file) {
    target where;
    where.path = file;
    struct stat status;
    if (::stat(file.c_str(), &status) != 0) {
        // Nothing there (or a link that leads nowhere, which the new file
        // replaces): the file is made under the name.
        if (errno == ENOENT) return where;
        throw write_failure(file, false, errno);
    }
    where.existed = true;
    if (S_ISDIR(status.st_mode)) {
        throw ctl_error(exit_failed, "cannot write " + file.string() + ": it is a directory");
    }
    if (!S_ISREG(status.st_mode)) {
        where.replaced = false;
        return where;
    }
    where.mode = status.st_mode & 0777;
    where.keep_mode = true;
    struct stat link_status;
    if (::lstat(file.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
        std::error_code error;
        const fs::path resolved = fs::canonical(file, error);
        if (!error) where.path = resolved;
    }
    return where;
}

// The temporary file beside the target, removed again unless kept.
class temporary_file {
public:
    temporary_file(const target& where, const fs::path& file) {
        const fs::path dir = where.path.parent_path();
        std::string base = where.path.filename().string();
        // Room in the name for the dot, the pid and the count.
        if (base.size() > 200) base.resize(200);
        for (;;) {
            path_ = dir / ("." + base + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(++temporaries_made) + ".part");
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, where.mode);
            if (fd_ >= 0) break;
            if (errno != EEXIST) {
                const int error = errno;
                path_.clear();
                throw write_failure(file, where.existed, error);
            }
        }
        if (where.keep_mode && ::fchmod(fd_, where.mode) != 0) {
            // The umask's bits stay; the bytes are what matters.
        }
    }
    ~temporary_file() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    const fs::path& path() const { return path_; }
    // Hands the descriptor over (to a stream that closes it).
    int release_descriptor() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close_descriptor() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Renamed over the target: nothing is left to remove.
    void keep() { path_.clear(); }

private:
    fs::path path_;
    int fd_ = -1;
};

// A stream that is closed if the writer gives up.
class owned_stream {
public:
    explicit owned_stream(std::FILE* stream) : stream_(stream) {}
    ~owned_stream() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    owned_stream(const owned_stream&) = delete;
    owned_stream& operator=(const owned_stream&) = delete;
    std::FILE* get() const { return stream_; }
    // Closes it; the errno of a failure, or 0.
    int close() {
        const int result = std::fclose(stream_);
        stream_ = nullptr;
        return result == 0 ? 0 : (errno != 0 ? errno : EIO);
    }

private:
    std::FILE* stream_;
};

// A sync that the file system cannot do (EINVAL) is no failure: the bytes
// are with the system all the same.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

// The rename has been made; the directory's entry goes to the disk where the
// file system allows.
void sync_directory(const fs::path& file) {
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0) {
        // The file is in place; only its durability across a crash is in doubt.
    }
    ::close(fd);
}

void rename_over(temporary_file& temporary, const target& where, const fs::path& file) {
    if (::rename(temporary.path().c_str(), where.path.c_str()) != 0) {
        throw write_failure(file, where.existed, errno);
    }
    temporary.keep();
    sync_directory(where.path);
}

// Flushes and closes a stream that `write` filled; throws on any failure.
void finish_stream(owned_stream& stream, const fs::path& file, bool existed, bool sync) {
    errno = 0;
    if (std::fflush(stream.get()) != 0 || std::ferror(stream.get())) {
        throw write_failure(file, existed, errno != 0 ? errno : EIO);
    }
    if (sync && !synced(::fileno(stream.get()))) throw write_failure(file, existed, errno);
    if (const int error = stream.close(); error != 0) throw write_failure(file, existed, error);
}

// Writes straight into what holds the name: a FIFO, a terminal, a device.
void write_into(const fs::path& file, const stream_writer& write) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw write_failure(file, true, errno);
    std::FILE* raw = ::fdopen(fd, "wb");
    if (raw == nullptr) {
        const int error = errno;
        ::close(fd);
        throw write_failure(file, true, error);
    }
    owned_stream stream(raw);
    write(stream.get());
    finish_stream(stream, file, true, false);
}

// Copies a finished file into what holds the name, for a named writer.
void copy_into(const fs::path& from, const fs::path& file) {
    write_into(file, [&](std::FILE* out) {
        std::FILE* in = std::fopen(from.c_str(), "rb");
        if (in == nullptr) throw write_failure(file, true, errno);
        owned_stream input(in);
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            if (std::fwrite(buffer, 1, got, out) != got) throw write_failure(file, true, errno);
        }
        if (std::ferror(in)) throw write_failure(file, true, EIO);
    });
}

}  // namespace

namespace {

// The stream ways of writing, with whether a file held the name before, for
// the messages of a failing writer.
void write_through_stream(const fs::path& file,
                          const std::function<void(std::FILE* out, bool existed)>& write) {
    const target where = find_target(file);
    if (!where.replaced) {
        write_into(file, [&](std::FILE* out) { write(out, true); });
        return;
    }
    temporary_file temporary(where, file);
    const int descriptor = temporary.release_descriptor();
    std::FILE* raw = ::fdopen(descriptor, "wb");
    if (raw == nullptr) {
        const int error = errno;
        ::close(descriptor);
        throw write_failure(file, where.existed, error);
    }
    owned_stream stream(raw);
    write(stream.get(), where.existed);
    finish_stream(stream, file, where.existed, true);
    rename_over(temporary, where, file);
}

}  // namespace

void write_file_atomically(const fs::path& file, const stream_writer& write) {
    write_through_stream(file, [&](std::FILE* out, bool) { write(out); });
}

void write_file_atomically_in_chunks(const fs::path& file, const chunk_writer& write) {
    write_through_stream(file, [&](std::FILE* out, bool existed) {
        const chunk_sink put = [&](const char* data, std::size_t size) {
            errno = 0;
            if (size > 0 && std::fwrite(data, 1, size, out) != size) {
                throw write_failure(file, existed, errno != 0 ? errno : EIO);
            }
        };
        write(put);
    });
}

void write_file_atomically(const fs::path& file, const std::string& bytes) {
    write_file_atomically_in_chunks(file,
                                    [&](const chunk_sink& put) { put(bytes.data(), bytes.size()); });
}

void write_named_file_atomically(const fs::path& file, const named_writer& write) {
    const target where = find_target(file);
    if (!where.replaced) {
        // Nothing can be renamed over a FIFO or a device: the file is made
        // in the temporary directory and then copied there.
        std::error_code error;
        const fs::path scratch_dir = fs::temp_directory_path(error);
        if (error) throw write_failure(file, true, error.value());
        target scratch;
        scratch.path = scratch_dir / file.filename();
        temporary_file temporary(scratch, file);
        temporary.close_descriptor();
        write(temporary.path());
        copy_into(temporary.path(), file);
        return;
    }
    temporary_file temporary(where, file);
    temporary.close_descriptor();
    write(temporary.path());
    // The writer closed the file; open it again to send it to the disk.
    const int fd = ::open(temporary.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw write_failure(file, where.existed, errno);
    struct stat status;
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool sent = regular && synced(fd);
    const int error = errno;
    ::close(fd);
    if (!regular) throw write_failure(file, where.existed, EIO);
    if (!sent) throw write_failure(file, where.existed, error);
    rename_over(temporary, where, file);
}

namespace {

// The writer's pid in `entry` when it is a temporary file of `name`,
// ".NAME.PID-N.part", as temporary_file makes them; 0 otherwise.
pid_t temporary_writer(const std::string& entry, const std::string& name) {
    const std::string head = "." + name + ".";
    const std::string tail = ".part";
    if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0) {
        return 0;
    }
    const std::string middle =
        entry.substr(head.size(), entry.size() - head.size() - tail.size());
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(),
                           [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) ||
        !digits(middle.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::stoll(middle.substr(0, dash));
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

void remove_abandoned_temporaries(const fs::path& dir, const std::vector<std::string>& names) {
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string entry_name = entry->path().filename().string();
        for (const std::string& name : names) {
            const pid_t writer = temporary_writer(entry_name, name);
            if (writer == 0 || writer == ::getpid() || process_running(writer, 0)) continue;
            // A regular file only, never what else has taken such a name.
            struct stat status {};
            if (::lstat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                ::unlink(entry->path().c_str());
            }
        }
    }
}

}  // namespace plate_ctl
