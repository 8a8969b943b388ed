#include "job/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cerrno>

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

void platform_sleep(int milliseconds) { current_sleep(milliseconds); }

sleep_function platform_set_sleep(sleep_function replacement) {
    sleep_function previous = current_sleep;
    current_sleep = replacement != nullptr ? replacement : real_sleep;
    return previous;
}
