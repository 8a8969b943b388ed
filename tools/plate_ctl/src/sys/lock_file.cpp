#include "sys/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/file_io.h"

namespace plate_ctl {

namespace {

constexpr int open_flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace

lock_file::lock_file(const std::filesystem::path& file, lock_file_use use) : path_(file) {
    // The open never waits: a FIFO's would until its other end is opened.
    // O_NONBLOCK means nothing to a regular file's reads and writes.
    fd_ = ::open(file.c_str(), O_RDONLY | open_flags);
    if (fd_ < 0 && errno == ENOENT && use == lock_file_use::take) {
        // Made through a descriptor of its own, closed at once; the lock is
        // held through one that reads.
        const int maker = ::open(file.c_str(), O_WRONLY | O_CREAT | open_flags, 0666);
        if (maker >= 0) ::close(maker);
        fd_ = ::open(file.c_str(), O_RDONLY | open_flags);
    }
    struct stat status {};
    if (fd_ < 0) {
        error_ = errno;
        // A socket refuses to be opened at all: say what is there.
        if (error_ != ENOENT && ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            not_regular_ = kind_of(status.st_mode);
            error_ = 0;
        }
        return;
    }
    if (::fstat(fd_, &status) != 0) {
        error_ = errno;
        close();
    } else if (!S_ISREG(status.st_mode)) {
        not_regular_ = kind_of(status.st_mode);
        close();
    }
}

lock_file::~lock_file() { close(); }

void lock_file::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

lock_file::attempt lock_file::try_lock(bool exclusive) {
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (retry_on_eintr([&] { return ::flock(fd_, operation); }) == 0) return attempt::taken;
    return errno == EWOULDBLOCK ? attempt::held : attempt::failed;
}

void lock_file::unlock() { ::flock(fd_, LOCK_UN); }

std::string lock_file::head(std::size_t size) const {
    std::string bytes(size, '\0');
    const ssize_t got = retry_on_eintr([&] { return ::pread(fd_, bytes.data(), size, 0); });
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool lock_file::replace_contents(const std::string& bytes) {
    if (fd_ < 0) return false;
    const int writer = ::open(path_.c_str(), O_WRONLY | open_flags);
    if (writer < 0) return false;
    // Only the very file that is locked: not one put in its place meanwhile.
    struct stat locked {};
    struct stat written {};
    bool done = ::fstat(fd_, &locked) == 0 && ::fstat(writer, &written) == 0 &&
                locked.st_dev == written.st_dev && locked.st_ino == written.st_ino &&
                ::ftruncate(writer, 0) == 0;
    if (done && !bytes.empty()) {
        done = retry_on_eintr([&] { return ::pwrite(writer, bytes.data(), bytes.size(), 0); }) ==
               static_cast<ssize_t>(bytes.size());
    }
    ::close(writer);
    return done;
}

bool lock_file::empty_contents() { return replace_contents(""); }

lock_reading probe_lock(const std::filesystem::path& file, std::size_t head_size) {
    lock_reading reading;
    lock_file lock(file, lock_file_use::look);
    if (!lock.is_open()) {
        reading.not_regular = lock.not_regular();
        reading.state = !reading.not_regular.empty() ? lock_state::not_regular
                        : lock.absent()              ? lock_state::absent
                                                     : lock_state::unknown;
        return reading;
    }
    switch (lock.try_lock(false)) {
        case lock_file::attempt::taken:
            lock.unlock();
            reading.state = lock_state::free;
            break;
        case lock_file::attempt::held: reading.state = lock_state::held; break;
        case lock_file::attempt::failed: reading.state = lock_state::unknown; break;
    }
    reading.head = lock.head(head_size);
    return reading;
}

}  // namespace plate_ctl
