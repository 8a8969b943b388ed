// The parts of the operating-system seam that are the same on every system:
// the retried open, the replaceable sleep and the lock file's id line.
#include "platform/platform.h"

#include <charconv>

#include "platform/platform_shared.h"

namespace platform_shared {

long long id_in(const char* bytes, std::size_t size) {
    long long id = 0;
    std::from_chars(bytes, bytes + size, id);
    return id > 0 ? id : 0;
}

id_line own_id_line() {
    id_line line{};
    char* end = std::to_chars(line.bytes, line.bytes + sizeof line.bytes - 1,
                              platform_process_id()).ptr;
    *end++ = '\n';
    line.size = static_cast<std::size_t>(end - line.bytes);
    return line;
}

}  // namespace platform_shared

namespace {

sleep_function current_sleep = platform_shared::system_sleep;

}  // namespace

std::FILE* platform_open_retrying(const char* name, file_mode mode) {
    for (int attempt = 1;; ++attempt) {
        if (std::FILE* file = platform_open(name, mode)) return file;
        if (attempt == retry_attempts) return nullptr;
        platform_sleep(retry_pause_ms);
    }
}

void platform_sleep(int milliseconds) { current_sleep(milliseconds); }

sleep_function platform_set_sleep(sleep_function replacement) {
    sleep_function previous = current_sleep;
    current_sleep = replacement != nullptr ? replacement : platform_shared::system_sleep;
    return previous;
}
