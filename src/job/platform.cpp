#include "job/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstddef>

namespace {

void real_sleep(int milliseconds) {
#ifdef _WIN32
    Sleep(static_cast<DWORD>(milliseconds));
#else
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal may cut the sleep short; sleep on for what is left of it.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
#endif
}

sleep_function current_sleep = real_sleep;

// The lock that platform_lock_file took: the open file that holds it.
#ifdef _WIN32
HANDLE lock_handle = INVALID_HANDLE_VALUE;
#else
int lock_descriptor = -1;
#endif

// The process id that a lock file's bytes begin with; 0 when they begin with
// no digit (a file just made, or one emptied by a write that failed).
long long id_in(const char* bytes, std::size_t size) {
    long long id = 0;
    std::from_chars(bytes, bytes + size, id);
    return id > 0 ? id : 0;
}

// This process's id as the lock file holds it: decimal digits and a line feed.
struct id_line {
    char bytes[24];
    std::size_t size;
};

id_line own_id_line() {
    id_line line{};
    char* end = std::to_chars(line.bytes, line.bytes + sizeof line.bytes - 1,
                              platform_process_id()).ptr;
    *end++ = '\n';
    line.size = static_cast<std::size_t>(end - line.bytes);
    return line;
}

}  // namespace

std::FILE* platform_open(const char* name, file_mode mode) {
    const char* flags = mode == file_mode::read ? "rb" : "wb";
#ifdef _WIN32
    // Deny other writers while the file is open, as the controlling program
    // on this platform expects of the solver.
    if (mode != file_mode::rewrite) return _fsopen(name, flags, _SH_DENYWR);
    // No stdio mode creates a file without emptying it and writes from its
    // start: the descriptor is opened so, and the stream made on it.
    int descriptor = -1;
    if (_sopen_s(&descriptor, name, _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYWR,
                 _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    std::FILE* file = _fdopen(descriptor, flags);
    if (file == nullptr) _close(descriptor);
    return file;
#else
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
#endif
}

std::FILE* platform_open_retrying(const char* name, file_mode mode) {
    for (int attempt = 1;; ++attempt) {
        if (std::FILE* file = platform_open(name, mode)) return file;
        if (attempt == retry_attempts) return nullptr;
        platform_sleep(retry_pause_ms);
    }
}

long long platform_file_size(std::FILE* file) {
#ifdef _WIN32
    return _filelengthi64(_fileno(file));
#else
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
#endif
}

bool platform_remove(const char* name) {
    // Files only: a directory that happens to carry the name is left alone.
#ifdef _WIN32
    if (_unlink(name) == 0) return true;
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    if (unlink(name) == 0) return true;
    struct stat status;
    if (stat(name, &status) != 0) return errno == ENOENT;
    return !S_ISREG(status.st_mode);
#endif
}

lock_outcome platform_lock_file(const char* name, long long& holder) {
    holder = 0;
    const id_line line = own_id_line();
#ifdef _WIN32
    // Open for writing, sharing only reading: while this handle is open,
    // every other open of the file for writing fails with a sharing
    // violation, and the system closes the handle when the process ends.
    const HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Any other failure (no permission, read-only media, a directory
        // under the name) leaves no lock to be had.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return lock_outcome::unavailable;
        const HANDLE reader = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (reader != INVALID_HANDLE_VALUE) {
            char bytes[32];
            DWORD got = 0;
            if (ReadFile(reader, bytes, sizeof bytes, &got, nullptr)) holder = id_in(bytes, got);
            CloseHandle(reader);
        }
        return lock_outcome::held;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return lock_outcome::unavailable;
    }
    // Written over what the file held and then cut to its length; a write
    // that fails (a full disk) empties the file instead, so that it never
    // names an earlier holder. The lock holds either way.
    DWORD put = 0;
    const bool written = WriteFile(file, line.bytes, static_cast<DWORD>(line.size), &put, nullptr) &&
                         put == line.size;
    if (!written) SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    platform_unlock_file();
    lock_handle = file;
    return lock_outcome::taken;
#else
    // As for the three files, only a regular file is used, and the opens do
    // not wait for a FIFO's other end. The file is made and written through
    // one descriptor, closed once the id is in, and locked through a second
    // one that only reads: a file held open for writing for the solver's
    // whole life would keep its file system from being remounted read-only.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int writer = open(name, O_RDWR | O_CREAT | flags, 0666);
    if (writer < 0) return lock_outcome::unavailable;
    const int descriptor = open(name, O_RDONLY | flags);
    struct stat written_status;
    struct stat status;
    // Both must be the same regular file, not one put in the other's place.
    if (descriptor < 0 || fstat(writer, &written_status) != 0 || fstat(descriptor, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_dev != written_status.st_dev ||
        status.st_ino != written_status.st_ino) {
        if (descriptor >= 0) close(descriptor);
        close(writer);
        return lock_outcome::unavailable;
    }
    int locked;
    while ((locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        // EWOULDBLOCK is another holder; anything else (ENOLCK, EOPNOTSUPP,
        // EINVAL) is a file system that keeps no such locks.
        const bool busy = errno == EWOULDBLOCK;
        if (busy) {
            char bytes[32];
            const ssize_t got = pread(descriptor, bytes, sizeof bytes, 0);
            if (got > 0) holder = id_in(bytes, static_cast<std::size_t>(got));
        }
        close(descriptor);
        close(writer);
        return busy ? lock_outcome::held : lock_outcome::unavailable;
    }
    // Written over what the file held and then cut to its length; a write
    // that fails (a full disk) empties the file instead, so that it never
    // names an earlier holder. The lock holds either way.
    const bool written =
        pwrite(writer, line.bytes, line.size, 0) == static_cast<ssize_t>(line.size);
    if (ftruncate(writer, written ? static_cast<off_t>(line.size) : 0) != 0) {
        // A file that cannot be cut may show a longer id's last digits after
        // the line feed; the id is read up to the line feed.
    }
    close(writer);
    platform_unlock_file();
    lock_descriptor = descriptor;
    return lock_outcome::taken;
#endif
}

void platform_unlock_file() {
#ifdef _WIN32
    if (lock_handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(lock_handle);
    lock_handle = INVALID_HANDLE_VALUE;
#else
    if (lock_descriptor < 0) return;
    close(lock_descriptor);
    lock_descriptor = -1;
#endif
}

long long platform_process_id() {
#ifdef _WIN32
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

void platform_sleep(int milliseconds) { current_sleep(milliseconds); }

sleep_function platform_set_sleep(sleep_function replacement) {
    sleep_function previous = current_sleep;
    current_sleep = replacement != nullptr ? replacement : real_sleep;
    return previous;
}
