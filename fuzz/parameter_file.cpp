/*
 * Turns fuzzer bytes into the text of one parameter file. The entry function spends one byte on
 * the layout, then asks a helper for each of the nine values in line order, so the same bytes
 * rebuild the same file. Each helper draws a kind first and then the bytes that kind needs, and a
 * draw of 0 leads to the worked example where the setting allows it. Integers and reals may be
 * nonsense, but the interval count is held to the range of the step setting.
 */
#include "parameter_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The order is that of the lines in the file; example is indexed the same way, so the two arrays
// must change together.
const char* const labels[9] = {"load_type",  "boundary_type", "elastic_modulus",
                               "poisson_ratio", "thickness",  "load",
                               "start_radius", "end_radius",  "interval_count"};

// The worked example, line by line.
const char* const example[9] = {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"};

// Plausible ranges of the six real values, for the random plain numbers.
const double plausible_low[6] = {1e3, -1.0, 0.01, -1e4, 0.0, 0.0};
const double plausible_high[6] = {1e6, 0.5, 20.0, 1e4, 100.0, 200.0};

// Texts of every kind the real conversion meets: special values, extremes,
// subnormals, hexadecimal, a decimal comma, units, blanks, nothing at all.
const char* const special_reals[] = {
    "nan", "-nan", "inf", "-inf", "infinity", "NAN(123)", "1e999", "-1e999", "0", "-0",
    "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
    "-1.7976931348623157e308", "1e20", "1e26", "-1e300", "1e-300", "0x1p-3", "0x1.8p4",
    "0,3", "1.5mm", " 7", "+2.5", ".5", "5.", "e5", "", "abc", "1", "-1", "0.5", "1e-8"};

const char* const special_ints[] = {"-1", "7", "2.0", "2e1", " 1", "+1", "-0", "", "x",
                                    "2147483647", "-2147483648", "99999999999",
                                    "-99999999999", "4294967297", "0x2"};

// Counts that take no step: zero, negative, and those that saturate (the
// highest count's tenfold wraps to -10, the lowest's to 0).
const char* const stepless_counts[] = {"0", "-1", "-7", "-2147483648", "-99999999999",
                                       "99999999999", "2147483647", "", "x", "-0"};

// The short formats round, so a value can leave its plausible range: a thickness of 0.04 printed
// with "%.1f" becomes "0.0".
const char* const real_formats[] = {"%.17g", "%g", "%.3f", "%e", "%.1f", "%a"};

std::string format(const char* pattern, double value) {
    char text[400];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The field counts from elastic_modulus, two places into example, hence the + 2. Half the draws
// give plausible numbers, a quarter special texts.
std::string real_value(byte_source& source, int field) {
    switch (source.below(8)) {
        case 0:
            return example[field + 2];
        case 1:
        case 2:
        case 3:
        case 4: {
            const double unit = static_cast<double>(source.below(65536)) / 65535.0;
            // The unit runs from 0 to 1 with both ends included. For the Poisson ratio a draw of
            // 13107 gives 0.2, so -1 + 1.5 x 0.2 = -0.7.
            const double value =
                plausible_low[field] + (plausible_high[field] - plausible_low[field]) * unit;
            return format(real_formats[source.below(std::size(real_formats))], value);
        }
        case 5:
        case 6:
            return special_reals[source.below(std::size(special_reals))];
        default: {
            // Any bit pattern at all.
            const std::uint64_t pattern = source.bits(8);
            double value;
            std::memcpy(&value, &pattern, sizeof value);
            // Both formats keep enough digits for a finite double to be read back unchanged.
            return format(source.below(2) == 0 ? "%.17g" : "%a", value);
        }
    }
}

std::string int_value(byte_source& source, int field) {
    switch (source.below(8)) {
        case 0:
            return example[field];
        case 6:
            return special_ints[source.below(std::size(special_ints))];
        case 7:
            return std::to_string(static_cast<std::int32_t>(source.bits(4)));
        default:
            // Boundary types 0 to 2 shoot, 3 continues from the record.
            return std::to_string(source.below(4));
    }
}

std::string count_value(byte_source& source, const step_setting& setting) {
    const std::uint32_t kind = source.below(16);
    // The example's 4 lies below the 100 that long_jobs asks for, so it is held back along with
    // the stepless counts.
    if (kind == 0 && setting.nonpositive_counts) return example[8];
    if (kind == 1 && setting.nonpositive_counts)
        return stepless_counts[source.below(std::size(stepless_counts))];

    std::int64_t intervals;
    if (setting.most_intervals > 1000) {
        // Spread evenly over the orders of magnitude, so short tables are as
        // common as long ones.
        const double unit = static_cast<double>(source.below(65536)) / 65535.0;
        // The lowest count divides here, so a setting with more than 1000 intervals must start
        // above 0. For 100 to 10000 the span is 100, and a unit of 0.5 gives 100 x 10 = 1000.
        const double span = static_cast<double>(setting.most_intervals) / setting.fewest_intervals;
        intervals = std::llround(setting.fewest_intervals * std::pow(span, unit));
        if (intervals > setting.most_intervals) intervals = setting.most_intervals;
    } else {
        intervals = source.in_range(setting.fewest_intervals, setting.most_intervals);
    }
    // One count in eight wraps: 10 x (n + 429496730 k) is 10 n + 4 k modulo 2^32.
    std::int64_t wraps = 0;
    if (source.below(8) == 0) {
        wraps = source.in_range(-4, 3);
        // Moves 0 to 3 up to 1 to 4, so a count chosen to wrap never gets a multiple of zero.
        if (wraps >= 0) ++wraps;
    }
    // With n = 5 and k = 1 the count is 429496735; its tenfold, 4294967350, less 2^32 leaves 54
    // steps. With k at most 4 the count itself still fits in 32 bits.
    const std::int64_t count = intervals + 429496730LL * wraps;
    const std::string digits = std::to_string(count);
    switch (source.below(8)) {
        case 1: return " " + digits;
        // A negative count stays bare, since a sign or zero before its minus would end the number
        // early.
        case 2: return count >= 0 ? "+" + digits : digits;
        case 3: return digits + ".9";
        // The step limit holds only if reading stops at the first character after the digits:
        // "4e3" has to count as 4, not 4000.
        case 4: return digits + "e3";
        case 5: return digits + " intervals";
        case 6: return count >= 0 ? "0" + digits : digits;
        case 7: return " " + digits + " ";
        default: return digits;
    }
}

}  // namespace

std::string make_parameter_file(byte_source& source, const step_setting& setting) {
    const std::uint32_t layout = source.byte();
    const char* const line_end = (layout & 1) == 0 ? "\r\n" : "\n";
    std::string file;
    switch ((layout >> 1) & 3) {
        case 0: file += "name\tunit\tvalue"; break;
        case 1: break;
        case 2: file += source.text(40, "\t\n"); break;
        // One cell just under the grid's 200 characters and one well over it.
        default: file += std::string(199, 'h') + "\t" + std::string(300, 'i'); break;
    }
    file += line_end;
    for (int line = 0; line < 9; ++line) {
        std::string value;
        if (line < 2) {
            value = int_value(source, line);
        } else if (line < 8) {
            value = real_value(source, line - 2);
        } else {
            value = count_value(source, setting);
        }
        file += labels[line];
        file += (layout & 8) == 0 ? "\t-\t" : "\tmm \t";
        file += value;
        if ((layout & 16) != 0) file += "\tnote";
        file += line_end;
    }
    // A line after the nine values, with a number in its third cell that must not be taken for one
    // of them.
    if ((layout & 32) != 0) file += std::string("comment\t\t9") + line_end;
    return file;
}
