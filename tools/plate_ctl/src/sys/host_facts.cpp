#include "sys/host_facts.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace plate_ctl {

unsigned available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return self;
}

std::optional<process_facts> read_process_facts(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return std::nullopt;
    // The command name in parentheses may hold spaces; fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    process_facts facts;
    std::string skipped;
    fields >> facts.state;
    // Fields 4 to 13 come before the user and system CPU times, fields 14
    // and 15, in clock ticks; 16 to 21 before the start time, field 22.
    for (int field = 4; field <= 13; ++field) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    for (int field = 16; field <= 21; ++field) fields >> skipped;
    fields >> facts.start_time;
    if (!fields) return std::nullopt;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    facts.cpu_seconds =
        static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
    return facts;
}

bool process_table_readable() { return ::access("/proc/self/stat", R_OK) == 0; }

std::optional<bool> process_works_in(pid_t pid, const std::filesystem::path& dir) {
    struct stat cwd {};
    struct stat wanted {};
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    if (::stat(link.c_str(), &cwd) != 0 || ::stat(dir.c_str(), &wanted) != 0) return std::nullopt;
    return cwd.st_dev == wanted.st_dev && cwd.st_ino == wanted.st_ino;
}

int anonymous_file(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

wall_time wall_clock_now() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<long long>(now.tv_sec), now.tv_nsec};
}

std::optional<double> file_age_seconds(const std::filesystem::path& file, const wall_time& now) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return static_cast<double>(now.seconds - static_cast<long long>(info.st_mtim.tv_sec)) +
           static_cast<double>(now.nanoseconds - info.st_mtim.tv_nsec) / 1e9;
}

std::optional<file_attributes> read_file_attributes(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    file_attributes attributes;
    attributes.immutable = (flags & FS_IMMUTABLE_FL) != 0;
    attributes.append_only = (flags & FS_APPEND_FL) != 0;
    return attributes;
}

}  // namespace plate_ctl
