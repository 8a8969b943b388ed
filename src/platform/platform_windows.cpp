// platform.h on Windows: files opened so that no other program writes them
// meanwhile, and a lock file held open for writing as the lock.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstddef>

#include "platform/platform_shared.h"

using platform_shared::id_in;
using platform_shared::id_line;

void platform_shared::system_sleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

namespace {

// The lock that platform_lock_file took: the open file that holds it.
HANDLE lock_handle = INVALID_HANDLE_VALUE;

// The id that the lock file names, read through a handle of its own that
// shares everything with the holder's.
long long holder_of(const char* name) {
    long long holder = 0;
    const HANDLE reader = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        char bytes[32];
        DWORD got = 0;
        if (ReadFile(reader, bytes, sizeof bytes, &got, nullptr)) holder = id_in(bytes, got);
        CloseHandle(reader);
    }
    return holder;
}

// Written over what the file held and then cut to its length; a write that
// fails (a full disk) empties the file instead, so that it never names an
// earlier holder. The lock holds either way.
void write_id_line(HANDLE file, const id_line& line) {
    DWORD put = 0;
    const bool written = WriteFile(file, line.bytes, static_cast<DWORD>(line.size), &put, nullptr) &&
                         put == line.size;
    if (!written) SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

}  // namespace

// No signal ends a process for a file's size here.
void platform_start_process() {}

std::FILE* platform_open(const char* name, file_mode mode) {
    const char* flags = mode == file_mode::read ? "rb" : "wb";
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
}

long long platform_file_size(std::FILE* file) { return _filelengthi64(_fileno(file)); }

bool platform_remove(const char* name) {
    // Files only: a directory that happens to carry the name is left alone.
    if (_unlink(name) == 0) return true;
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

lock_outcome platform_lock_file(const char* name, long long& holder) {
    holder = 0;
    const id_line line = platform_shared::own_id_line();
    // Open for writing, sharing only reading: while this handle is open,
    // every other open of the file for writing fails with a sharing
    // violation, and the system closes the handle when the process ends.
    const HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Any other failure (no permission, read-only media, a directory
        // under the name) leaves no lock to be had.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return lock_outcome::unavailable;
        holder = holder_of(name);
        return lock_outcome::held;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return lock_outcome::unavailable;
    }
    write_id_line(file, line);
    platform_unlock_file();
    lock_handle = file;
    return lock_outcome::taken;
}

void platform_unlock_file() {
    if (lock_handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(lock_handle);
    lock_handle = INVALID_HANDLE_VALUE;
}

long long platform_process_id() { return static_cast<long long>(GetCurrentProcessId()); }
