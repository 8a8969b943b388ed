/*
 * Draws a result table as an SVG or PNG picture by running gnuplot. plot_table parses the rows,
 * writes them as data.tsv beside a script plot.gp in a scratch directory, runs gnuplot there and
 * copies the finished picture to the output. The script names its files without a directory, so it
 * works only when run from the scratch directory. That directory lives as long as the scratch_dir
 * object, so the picture must be read before plot_table returns.
 */
#include "plot_table.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "child_process.h"
#include "ctl_error.h"
#include "file_io.h"

namespace plate_ctl {

namespace {

// A directory of plate_ctl's own under the temporary directory, removed with
// everything in it when the plot is done.
class scratch_dir {
public:
    scratch_dir() {
        // The temporary directory that mkdtemp will use, checked first, so
        // that a TMPDIR naming nothing is said in plain words.
        const char* tmpdir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        const std::filesystem::path base = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
        std::error_code error;
        // With the error_code overload a failed lookup returns false rather than throwing, so it
        // ends in the same message.
        if (!std::filesystem::is_directory(base, error)) {
            throw ctl_error(exit_failed,
                            std::string(tmpdir != nullptr && tmpdir[0] != '\0' ? "TMPDIR names "
                                                                               : "") +
                                base.string() +
                                ", which is not a directory: plot needs one for its scratch files "
                                "(set TMPDIR to one, or unset it to use /tmp)");
        }
        // mkdtemp overwrites the six X in this string with the characters it chose, so `name` is
        // the real path afterwards.
        std::string name = (base / "plate_ctl.XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            throw system_failure("cannot make a scratch directory " + name, errno);
        }
        path_ = name;
    }
    // Runs on exceptions as well, so a failed plot leaves no scratch files behind if they can be
    // removed. The error_code overload keeps a failed removal from throwing out of a destructor.
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Both the script's output line and the read after the run take the name from here, so they agree.
const char* picture_name(plot_format format) {
    return format == plot_format::svg ? "plot.svg" : "plot.png";
}

}  // namespace

std::optional<plot_format> format_for_name(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Lower case first, so "PLOT.SVG" counts as SVG. tolower needs a value in the range of
    // unsigned char, hence the inner cast.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".svg") return plot_format::svg;
    if (extension == ".png") return plot_format::png;
    return std::nullopt;
}

std::string gnuplot_script(plot_format format) {
    std::string script = "set encoding utf8\n";
    if (format == plot_format::svg) {
        script +=
            "set terminal svg size 800,960 dynamic enhanced font \"DejaVu Sans,12\" "
            "background rgb \"white\"\n";
    } else {
        // The cairo terminal draws smoother text; the GD one is the fallback
        // of gnuplot builds without cairo.
        script +=
            "if (strstrt(GPVAL_TERMINALS, \"pngcairo\") > 0) {\n"
            "  set terminal pngcairo size 800,960 enhanced font \"DejaVu Sans,11\" "
            "background rgb \"white\"\n"
            "} else {\n"
            "  set terminal png size 800,960 enhanced font \"DejaVu Sans,11\"\n"
            "}\n";
    }
    script += std::string("set output \"") + picture_name(format) + "\"\n";
    // Three plots, one above the other, share column 1 of data.tsv as radius and take columns 2, 3
    // and 4, so the order must match gnuplot_data. The bare "set output" at the end closes the
    // picture file.
    script +=
        "set datafile separator \"\\t\"\n"
        "set multiplot layout 3,1 title \"Axisymmetric bending of a thin circular plate\" "
        "font \",14\"\n"
        "set grid\n"
        "set key off\n"
        "set xzeroaxis\n"
        "set xlabel \"radius r [mm]\"\n"
        "set ylabel \"deflection w [mm]\"\n"
        "plot \"data.tsv\" using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb \"#1f5fa8\"\n"
        "set ylabel \"moment M_r [N·mm/mm]\"\n"
        "plot \"data.tsv\" using 1:3 with linespoints lw 2 pt 7 ps 0.7 lc rgb \"#b8401f\"\n"
        "set ylabel \"stress σ_r [N/mm^2]\"\n"
        "plot \"data.tsv\" using 1:4 with linespoints lw 2 pt 7 ps 0.7 lc rgb \"#2f7f3a\"\n"
        "unset multiplot\n"
        "set output\n";
    return script;
}

std::string gnuplot_data(const std::vector<table_row>& rows) {
    // gnuplot skips a line that starts with '#', so the heading is not plotted.
    std::string data = "# radius\tdeflection\tmoment\tstress\n";
    char line[128];
    for (const table_row& row : rows) {
        // 17 significant digits reproduce a double exactly. The longest such text, like
        // -1.7976931348623157e+308, has 24 characters, so four of them with tabs, line feed and
        // the final zero take 101 of the 128 bytes.
        std::snprintf(line, sizeof line, "%.17g\t%.17g\t%.17g\t%.17g\n", row.radius, row.deflection,
                      row.moment, row.stress);
        data += line;
    }
    return data;
}

void plot_table(const std::filesystem::path& table, const std::filesystem::path& output,
                plot_format format, const std::string& gnuplot) {
    // Read and parsed first, so a bad table throws before a scratch directory is made or gnuplot
    // is started.
    const std::vector<table_row> rows =
        parse_table(read_whole_file(table, exit_failed), table.string());

    scratch_dir scratch;
    write_whole_file(scratch.path() / "data.tsv", gnuplot_data(rows));
    write_whole_file(scratch.path() / "plot.gp", gnuplot_script(format));

    spawn_request request;
    // gnuplot runs in the scratch directory: a path to it must not depend on
    // the directory it was given from.
    request.argv = {gnuplot.find('/') == std::string::npos
                        ? gnuplot
                        : std::filesystem::absolute(gnuplot).string(),
                    "plot.gp"};
    request.cwd = scratch.path();
    pid_t pid = 0;
    try {
        pid = spawn(request);
    } catch (const ctl_error& error) {
        // Rethrown to add how to get or name gnuplot, since a failure to start it is often a
        // missing program.
        throw ctl_error(exit_failed, std::string(error.what()) +
                                         " (install Debian's gnuplot-nox, or name gnuplot with "
                                         "--gnuplot PATH)");
    }
    const int status = wait_for_child(pid);
    if (status != 0) {
        throw ctl_error(exit_failed, gnuplot + " failed (exit status " + std::to_string(status) +
                                         ") drawing " + table.string());
    }

    const std::optional<std::string> picture =
        read_file_if_present(scratch.path() / picture_name(format));
    // An exit status of 0 is not taken as proof of a picture: a missing or empty file is refused
    // too.
    if (!picture || picture->empty()) {
        throw ctl_error(exit_failed, gnuplot + " drew no picture of " + table.string());
    }
    // Written only once the picture is complete in memory, so a failed gnuplot run leaves an
    // existing output file as it was.
    write_whole_file(output, *picture);
}

}  // namespace plate_ctl
