#include "engine/file_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parameter_layout.h"
#include "engine/quoted_text.h"

namespace plate {

namespace {

// The solver reads no more lines than this.
constexpr std::size_t lines_read = 100;

const int first_parameter_line = parameter_fields.front().line;
const int last_parameter_line = parameter_fields.back().line;

// The file's lines as the solver's reader splits them: at LF, with carriage
// returns dropped; lines[0] is line 1.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    lines.reserve(16);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string& line = lines.emplace_back(bytes, start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (end == bytes.size() || lines.size() == lines_read) break;
        start = end + 1;
    }
    return lines;
}

// The text without the blanks at either end.
std::string_view trimmed_view(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_conversion_blank(text[begin])) ++begin;
    while (end > begin && is_conversion_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string trimmed(const std::string& text) { return std::string(trimmed_view(text)); }

// The name cell of a line: up to its first tab, blanks at either end aside.
std::string_view first_cell(const std::string& line) {
    return trimmed_view(std::string_view(line).substr(0, line.find('\t')));
}

// UTF-16 text: a byte-order mark, or a NUL in nearly every other byte.
std::optional<std::string> utf16_form(const std::string& bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        return std::string("little-endian, with a byte-order mark");
    }
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        return std::string("big-endian, with a byte-order mark");
    }
    std::size_t even_nuls = 0, odd_nuls = 0;
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 512) / 2;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        if (bytes[2 * pair] == '\0') ++even_nuls;
        if (bytes[2 * pair + 1] == '\0') ++odd_nuls;
    }
    if (pairs < 4) return std::nullopt;
    if (odd_nuls * 10 >= pairs * 8 && even_nuls * 10 < pairs) {
        return std::string("little-endian, without a byte-order mark");
    }
    if (even_nuls * 10 >= pairs * 8 && odd_nuls * 10 < pairs) {
        return std::string("big-endian, without a byte-order mark");
    }
    return std::nullopt;
}

// A cell of digits with a comma inside: a decimal comma, as a comma locale
// exports numbers.
bool decimal_comma_in(const std::string& line, char separator) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        std::string cell = trimmed(line.substr(start, end == std::string::npos ? end : end - start));
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
            cell = cell.substr(1, cell.size() - 2);
        }
        const std::size_t comma = cell.find(',');
        if (comma != std::string::npos && comma > 0 && comma + 1 < cell.size() &&
            cell.find_first_not_of("+-0123456789,") == std::string::npos) {
            return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Lines 2 to 10 with no tab, their cells split by one other separator that
// every one of them holds: its name, or nothing.
std::optional<std::string> other_separator(const std::vector<std::string>& lines) {
    std::vector<std::string> read;
    for (int line = first_parameter_line; line <= last_parameter_line; ++line) {
        if (static_cast<std::size_t>(line) > lines.size()) break;
        const std::string& text = lines[static_cast<std::size_t>(line - 1)];
        if (text.find('\t') != std::string::npos) return std::nullopt;
        const std::string_view cell = trimmed_view(text);
        if (!cell.empty()) read.emplace_back(cell);
    }
    if (read.size() * 2 < parameter_count) return std::nullopt;
    const auto every_line_holds = [&](char separator) {
        for (const std::string& text : read) {
            if (text.find(separator) == std::string::npos) return false;
        }
        return true;
    };
    // Blanks for tabs are left to each cell's check, which names them.
    const char* name = every_line_holds(';')   ? "semicolons"
                       : every_line_holds(',') ? "commas"
                                               : nullptr;
    if (name == nullptr) return std::nullopt;
    const char separator = name[0] == 's' ? ';' : ',';
    std::string what = std::string("the cells of lines 2 to 10 are separated by ") + name +
                       ", not tabs";
    bool quoted = false, decimal_commas = false;
    for (const std::string& text : read) {
        quoted = quoted || text[0] == '"';
        decimal_commas = decimal_commas || (separator == ';' && decimal_comma_in(text, ';'));
    }
    if (quoted) what += ", each in double quotes";
    if (decimal_commas) what += ", with decimal commas";
    return what + ", as a spreadsheet's CSV export writes them: the solver splits cells at "
                  "tabs alone, so it finds no third cell on any line and reads every parameter "
                  "as 0; save the file as tab-separated text (the field delimiter {Tab}, no text "
                  "delimiter, numbers with a full stop), or lay it out with --set";
}

bool is_comment(const std::string& text) {
    const std::string_view cell = trimmed_view(text);
    return !cell.empty() && (cell[0] == '#' || cell[0] == ';' || cell[0] == '%' ||
                             cell[0] == '!' || cell[0] == '\'' || cell.substr(0, 2) == "//");
}

// The line (from 1) whose name cell is each parameter's name, first found;
// 0 where none is.
std::array<int, parameter_count> lines_named(const std::vector<std::string>& lines) {
    std::array<int, parameter_count> found{};
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::string_view name = first_cell(lines[line]);
        for (std::size_t i = 0; i < parameter_count; ++i) {
            if (found[i] == 0 && name == parameter_fields[i].name) {
                found[i] = static_cast<int>(line + 1);
            }
        }
    }
    return found;
}

// The first of lines 2 to 10 that is blank or a comment, in words, or "".
std::string interruption(const std::vector<std::string>& lines) {
    for (int line = first_parameter_line; line <= last_parameter_line; ++line) {
        if (static_cast<std::size_t>(line) > lines.size()) break;
        const std::string& text = lines[static_cast<std::size_t>(line - 1)];
        if (trimmed_view(text).empty()) return "line " + std::to_string(line) + " is blank";
        if (is_comment(text)) {
            return "line " + std::to_string(line) + " is a comment (" + quote_bytes(text) + ")";
        }
    }
    return "";
}

std::optional<std::string> names_out_of_place(const std::vector<std::string>& lines) {
    const std::array<int, parameter_count> found = lines_named(lines);
    int misplaced = 0;
    for (std::size_t i = 0; i < parameter_count; ++i) {
        if (found[i] != 0 && found[i] != parameter_fields[i].line) ++misplaced;
    }
    const std::string gap = interruption(lines);
    if (!(misplaced >= 3 || (misplaced >= 1 && !gap.empty()))) return std::nullopt;
    std::string where;
    for (std::size_t i = 0; i < parameter_count; ++i) {
        where += std::string(i == 0 ? "" : ", ") + parameter_fields[i].name +
                 (found[i] == 0 ? std::string(" on no line") : " on line " + std::to_string(found[i]));
    }
    return "lines 2 to 10 do not hold the nine parameters in their order, and the solver reads "
           "each value by its line, never by its name" +
           (gap.empty() ? std::string() : ": " + gap) + "; the names stand as " + where +
           "; put the nine lines right after the heading line, " + parameter_fields.front().name +
           " to " + parameter_fields.back().name +
           " in this order, with no blank or comment line between them (notes may follow line " +
           std::to_string(last_parameter_line) + ")";
}

}  // namespace

std::optional<std::string> file_layout_problem(const std::string& bytes) {
    if (const std::optional<std::string> form = utf16_form(bytes)) {
        return "the file is UTF-16 text (" + *form +
               "), two bytes a character: the solver reads one byte a character and finds no "
               "number in any cell; save it as plain text (ASCII or UTF-8, tab-separated)";
    }
    const std::vector<std::string> lines = lines_of(bytes);
    if (std::optional<std::string> separator = other_separator(lines)) return separator;
    return names_out_of_place(lines);
}

bool names_parameters(const std::string& bytes) {
    int named = 0;
    for (const int line : lines_named(lines_of(bytes))) named += line != 0 ? 1 : 0;
    return named >= 3;
}

}  // namespace plate
