// Holds a file open for reading and writing while sharing only reading, as a
// Windows program that keeps a file open does: no other program can open it
// for writing, nor delete it, until it lets go. For the file sharing test under
// wine (windows_sharing.sh).
//
//   hold_file TARGET GRAB_WHEN RELEASE_WHEN DELAY_MS
//
// Writes "hold.ready" once running. Waits until GRAB_WHEN exists ("-": at
// once), opens TARGET (trying again while another program holds it), writes
// "hold.held", then waits until RELEASE_WHEN holds: "PATH" exists, or
// "PATH:N" is at least N bytes long. Then it waits DELAY_MS more, closes TARGET
// and exits with status 0; with 1 when a wait took longer than a minute.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool exists(const std::string& path, unsigned long long min_size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size >= min_size;
}

void mark(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Polls `ready` every millisecond for at most a minute.
template <typename Condition>
bool wait_until(Condition ready) {
    for (int waited = 0; waited < 60000; ++waited) {
        if (ready()) return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: hold_file TARGET GRAB_WHEN RELEASE_WHEN DELAY_MS\n");
        return 2;
    }
    const std::string target = argv[1], grab_when = argv[2];
    std::string release_when = argv[3];
    unsigned long long release_size = 0;
    if (const std::size_t colon = release_when.rfind(':'); colon != std::string::npos && colon > 1) {
        release_size = std::strtoull(release_when.c_str() + colon + 1, nullptr, 10);
        release_when.resize(colon);
    }
    const DWORD delay = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));

    mark("hold.ready");
    if (grab_when != "-" && !wait_until([&] { return exists(grab_when, 0); })) return 1;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!wait_until([&] {
            held = CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            return held != INVALID_HANDLE_VALUE;
        }))
        return 1;
    mark("hold.held");
    const bool released = wait_until([&] { return exists(release_when, release_size); });
    Sleep(delay);
    CloseHandle(held);
    return released ? 0 : 1;
}
