#include "exports/gnuplot_run.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "sys/atomic_file.h"
#include "sys/child_process.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

std::string gnuplot_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}


namespace {

// A directory of plate_ctl's own under the temporary directory, removed with
// everything in it when the drawing is done.
class scratch_dir {
public:
    scratch_dir() {
        const char* tmpdir = std::getenv("TMPDIR");
        const bool named = tmpdir != nullptr && tmpdir[0] != '\0';
        const std::filesystem::path base = named ? tmpdir : "/tmp";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error)) {
            throw ctl_error(exit_failed,
                            std::string(named ? "TMPDIR names " : "") + base.string() +
                                ", which is not a directory: plotting needs one for its scratch "
                                "files (set TMPDIR to one, or unset it to use /tmp)");
        }
        std::string name = (base / "plate_ctl.XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            throw system_failure("cannot make a scratch directory " + name, errno);
        }
        path_ = name;
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const choice_list<plot_format>& plot_format_choices() {
    static const choice_list<plot_format> choices = {{"svg", plot_format::svg},
                                                     {"png", plot_format::png}};
    return choices;
}

std::string gnuplot_terminal(plot_format format, const std::string& size,
                             const std::string& picture) {
    std::string lines;
    if (format == plot_format::svg) {
        lines = "set terminal svg size " + size +
                " dynamic enhanced font \"DejaVu Sans,12\" background rgb \"white\"\n";
    } else {
        // The cairo terminal draws smoother text; the GD one is the fallback
        // of gnuplot builds without cairo.
        lines = "if (strstrt(GPVAL_TERMINALS, \"pngcairo\") > 0) {\n"
                "  set terminal pngcairo size " + size +
                " enhanced font \"DejaVu Sans,11\" background rgb \"white\"\n"
                "} else {\n"
                "  set terminal png size " + size + " enhanced font \"DejaVu Sans,11\"\n"
                "}\n";
    }
    return lines + "set output \"" + picture + "\"\n";
}

void draw_with_gnuplot(const gnuplot_drawing& drawing, const std::filesystem::path& output) {
    scratch_dir scratch;
    for (const auto& [name, bytes] : drawing.files) write_whole_file(scratch.path() / name, bytes);
    write_whole_file(scratch.path() / "drawing.gp", drawing.script);

    spawn_request spawned;
    // gnuplot runs in the scratch directory: a path to it must not depend on
    // the directory it was given from.
    spawned.argv = {drawing.gnuplot.find('/') == std::string::npos
                        ? drawing.gnuplot
                        : std::filesystem::absolute(drawing.gnuplot).string(),
                    "drawing.gp"};
    spawned.cwd = scratch.path();
    pid_t pid = 0;
    try {
        pid = spawn(spawned);
    } catch (const ctl_error& error) {
        throw ctl_error(exit_failed, std::string(error.what()) +
                                         " (install Debian's gnuplot-nox, or name gnuplot with "
                                         "--gnuplot PATH)");
    }
    const int status = wait_for_child(pid);
    if (status != 0) {
        throw ctl_error(exit_failed, drawing.gnuplot + " failed (exit status " +
                                         std::to_string(status) + ") drawing " + output.string());
    }
    const std::optional<std::string> picture =
        read_file_if_present(scratch.path() / drawing.picture);
    if (!picture || picture->empty()) {
        throw ctl_error(exit_failed,
                        drawing.gnuplot + " drew no " + drawing.what + " for " + output.string());
    }
    write_file_atomically(output, *picture);
}

}  // namespace plate_ctl
