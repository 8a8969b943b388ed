// platform.h on POSIX systems: descriptors opened without waiting, checked to
// be regular files, and flock(2) for the lock.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/platform_shared.h"

using platform_shared::id_in;
using platform_shared::id_line;

void platform_shared::system_sleep(int milliseconds) {
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal may cut the sleep short; sleep on for what is left of it.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

namespace {

// The lock that platform_lock_file took: the open file that holds it.
int lock_descriptor = -1;

// Opens the lock file twice, without waiting for a FIFO's other end: `writer`
// to make it and write the id, `reader` to hold the lock. Returns false, with
// neither left open, when either open fails or the two are not the same
// regular file (one put in the other's place between the opens).
bool open_lock_file(const char* name, int& writer, int& reader) {
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    writer = open(name, O_RDWR | O_CREAT | flags, 0666);
    if (writer < 0) return false;
    reader = open(name, O_RDONLY | flags);
    struct stat written_status;
    struct stat status;
    if (reader < 0 || fstat(writer, &written_status) != 0 || fstat(reader, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_dev != written_status.st_dev ||
        status.st_ino != written_status.st_ino) {
        if (reader >= 0) close(reader);
        close(writer);
        return false;
    }
    return true;
}

// The id that the lock file names, read through a descriptor of its own.
long long holder_of(int descriptor) {
    char bytes[32];
    const ssize_t got = pread(descriptor, bytes, sizeof bytes, 0);
    return got > 0 ? id_in(bytes, static_cast<std::size_t>(got)) : 0;
}

// Written over what the file held and then cut to its length; a write that
// fails (a full disk) empties the file instead, so that it never names an
// earlier holder. The lock holds either way.
void write_id_line(int writer, const id_line& line) {
    const bool written =
        pwrite(writer, line.bytes, line.size, 0) == static_cast<ssize_t>(line.size);
    if (ftruncate(writer, written ? static_cast<off_t>(line.size) : 0) != 0) {
        // A file that cannot be cut may show a longer id's last digits after
        // the line feed; the id is read up to the line feed.
    }
}

}  // namespace

void platform_start_process() {
    // Ignored, a signal stays ignored across exec; here it is the solver's
    // own choice, not left to whoever started it.
    signal(SIGXFSZ, SIG_IGN);
}

std::FILE* platform_open(const char* name, file_mode mode) {
    const char* flags = mode == file_mode::read ? "rb" : "wb";
    // Only a regular file is used. Opening a FIFO would wait for its other end
    // and a device may never end, so the open does not wait (O_NONBLOCK), and
    // whatever it finds that is no regular file is closed again.
    const int access = mode == file_mode::read    ? O_RDONLY
                       : mode == file_mode::write ? O_WRONLY | O_CREAT | O_TRUNC
                                                  : O_WRONLY | O_CREAT;
    const int descriptor = open(name, access | O_NONBLOCK | O_NOCTTY, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status;
    const int status_flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status_flags == -1 ||
        fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, flags);
    if (file == nullptr) close(descriptor);
    return file;
}

long long platform_file_size(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

bool platform_remove(const char* name) {
    // Files only: a directory that happens to carry the name is left alone.
    if (unlink(name) == 0) return true;
    struct stat status;
    if (stat(name, &status) != 0) return errno == ENOENT;
    return !S_ISREG(status.st_mode);
}

lock_outcome platform_lock_file(const char* name, long long& holder) {
    holder = 0;
    const id_line line = platform_shared::own_id_line();
    // As for the three files, only a regular file is used. The file is made
    // and written through one descriptor, closed once the id is in, and
    // locked through a second one that only reads: a file held open for
    // writing for the solver's whole life would keep its file system from
    // being remounted read-only.
    int writer = -1;
    int descriptor = -1;
    if (!open_lock_file(name, writer, descriptor)) return lock_outcome::unavailable;
    int locked;
    while ((locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        // EWOULDBLOCK is another holder; anything else (ENOLCK, EOPNOTSUPP,
        // EINVAL) is a file system that keeps no such locks.
        const bool busy = errno == EWOULDBLOCK;
        if (busy) holder = holder_of(descriptor);
        close(descriptor);
        close(writer);
        return busy ? lock_outcome::held : lock_outcome::unavailable;
    }
    write_id_line(writer, line);
    close(writer);
    platform_unlock_file();
    lock_descriptor = descriptor;
    return lock_outcome::taken;
}

void platform_unlock_file() {
    if (lock_descriptor < 0) return;
    close(lock_descriptor);
    lock_descriptor = -1;
}

long long platform_process_id() { return static_cast<long long>(getpid()); }
