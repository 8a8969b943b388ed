#include "sys/disk_space.h"

#include <sys/statvfs.h>

namespace plate_ctl {

std::optional<file_system_space> space_for_file(const std::filesystem::path& file) {
    std::filesystem::path dir = std::filesystem::absolute(file).parent_path();
    std::error_code error;
    while (!std::filesystem::is_directory(dir, error) && dir.has_relative_path()) {
        dir = dir.parent_path();
    }
    struct statvfs facts {};
    if (::statvfs(dir.c_str(), &facts) != 0) return std::nullopt;
    file_system_space space;
    space.free_bytes = static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
    space.id = static_cast<std::uint64_t>(facts.f_fsid);
    return space;
}

}  // namespace plate_ctl
