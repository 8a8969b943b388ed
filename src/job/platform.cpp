#include "job/platform.h"

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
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
    return _fsopen(name, flags, _SH_DENYWR);
#else
    return std::fopen(name, flags);
#endif
}

std::FILE* platform_open_retrying(const char* name, file_mode mode) {
    for (int attempt = 1;; ++attempt) {
        if (std::FILE* file = platform_open(name, mode)) return file;
        if (attempt == retry_attempts) return nullptr;
        platform_sleep(retry_pause_ms);
    }
}

bool platform_remove(const char* name) {
    // Files only: a directory that happens to carry the name is left alone.
#ifdef _WIN32
    return _unlink(name) == 0;
#else
    return unlink(name) == 0;
#endif
}

void platform_sleep(int milliseconds) { current_sleep(milliseconds); }

sleep_function platform_set_sleep(sleep_function replacement) {
    sleep_function previous = current_sleep;
    current_sleep = replacement != nullptr ? replacement : real_sleep;
    return previous;
}
