// Drawing a picture with gnuplot: the script and its data files go into a
// scratch directory of plate_ctl's own, gnuplot runs there with a fixed argv
// (no shell, no user text in a command), and the picture it drew is copied
// to where the user asked for it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/choices.h"
#include "engine_names.h"

namespace plate_ctl {

enum class plot_format { svg, png };

// Every word that a picture's --format takes and the format it names: the one
// list that the option's parser, help and messages read.
const choice_list<plot_format>& plot_format_choices();

// Text as a double-quoted gnuplot string: quotes and backslashes escaped, line
// breaks as \n, so that a title or label can hold no script of its own.
std::string gnuplot_string(const std::string& text);

// The script lines that choose the terminal for a picture of `size`
// ("WIDTH,HEIGHT" in pixels) and name its file, `picture`, in the scratch
// directory. PNG goes through the cairo terminal where gnuplot has it.
std::string gnuplot_terminal(plot_format format, const std::string& size,
                             const std::string& picture);

struct gnuplot_drawing {
    std::string gnuplot = "gnuplot";  // the program, by name on PATH or by path
    std::vector<std::pair<std::string, std::string>> files;  // data files: name, bytes
    std::string script;   // read by gnuplot from the scratch directory
    std::string picture;  // the file the script draws, in the scratch directory
    std::string what;     // what is drawn, for messages: "picture", "chart"
};

// Runs the drawing and writes the picture to `output`. Throws a failure when
// the scratch directory cannot be made (naming a TMPDIR that is no
// directory), when gnuplot cannot be started or fails, or when it drew
// nothing; the scratch directory is removed in every case.
void draw_with_gnuplot(const gnuplot_drawing& drawing, const std::filesystem::path& output);

}  // namespace plate_ctl
