#include "output/write_result_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "job/plate_job.h"
#include "platform/platform.h"
#include "solver/kept_trajectory.h"
#include "solver/rk4_lanes.h"

namespace {
const char result_table_name[] = "OUT_M.xls";
}  // namespace

// Fixed Shift_JIS bytes, not converted from any other encoding at run time.
const char result_table_header[] =
    "\x94\xBC\x8C\x61"                  // radius
    "\t\x95\xCF\x88\xCA"                // deflection
    "\t\x8C\x58\x8E\xCE"                // slope
    "\t\x8B\xC8\x97\xA6"                // curvature
    "\t\xD3\xB0\xD2\xDD\xC4Mr"          // moment Mr (half-width katakana)
    "\t\x89\x9E\x97\xCD\x83\xD0r"       // stress sigma-r
    "\t\x83\x73\x83\x62\x83\x60\x8C\xEB\x8D\xB7Pe"  // pitch error Pe
    "\r\n";
const std::size_t result_table_header_size = sizeof result_table_header - 1;

result_row derive_row(const plate_job_record& job, double r, double w, double slope,
                      double curvature, bool sampled) {
    result_row row;
    row.radius = r;
    row.deflection = w;
    row.slope = slope;
    row.curvature = curvature;
    // Mr = -D (w'' + nu w' / r), step by step; the sign changes by negation
    // alone, so a zero bracket gives -0.
    double a = slope * job.poisson_ratio;
    a = a / r;
    a = a + curvature;
    a = a * job.rigidity;
    row.moment = -a;
    // Bending stress at the surface: 6 Mr / h^2.
    row.stress = (row.moment * 6.0) / (job.thickness * job.thickness);
    // Pitch error: the slope times half the thickness.
    row.pitch_error = sampled ? (slope * job.thickness) * 0.5 : job.pitch_error;
    return row;
}

namespace {

// Stores what a written row leaves in the record.
void store_row_quantities(plate_job_record& job, const result_row& row, bool sampled) {
    job.moment = row.moment;
    job.stress = row.stress;
    if (sampled) job.pitch_error = row.pitch_error;
}

// "00" to "99": the two decimal digits of every number below 100, side by side.
struct digit_pair_table {
    char digits[200];
};

constexpr digit_pair_table make_digit_pairs() {
    digit_pair_table table{};
    for (int i = 0; i < 100; ++i) {
        table.digits[2 * i] = static_cast<char>('0' + i / 10);
        table.digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}

constexpr digit_pair_table digit_pairs = make_digit_pairs();

void put_two_digits(char* at, std::uint32_t below_hundred) {
    std::memcpy(at, digit_pairs.digits + 2 * below_hundred, 2);
}

// Below this magnitude a field is printed by integer arithmetic alone: the
// value in millionths stays under 10^18, far inside 64 bits.
constexpr double largest_integer_field = 1e12;

// round(m * 10^6 / 2^shift), halfway cases to even, for a mantissa m below
// 2^53 and a shift of 13 or more, done exactly in integers.
std::uint64_t millionths_of(std::uint64_t mantissa, int shift) {
    // The product m * 10^6 is below 2^53 * 2^20 = 2^73, so it is kept in two
    // 64-bit words, high and low. m is split into its upper and lower 32 bits;
    // each half times 10^6 fits in a word (below 2^41 and 2^52), and the
    // upper half's product counts 2^32 times over.
    const std::uint64_t upper_product = (mantissa >> 32) * 1000000u;
    const std::uint64_t lower_product = (mantissa & 0xFFFFFFFFu) * 1000000u;
    const std::uint64_t low = (upper_product << 32) + lower_product;
    const std::uint64_t high = (upper_product >> 32) + (low < lower_product ? 1u : 0u);

    // Counting half-millionths instead, the quotient is the product shifted
    // right by one place less. When that shift passes the product's 73 bits
    // the value is below half a millionth and rounds to zero.
    const int half_shift = shift - 1;
    if (half_shift > 72) return 0;
    // The product's lowest 9 bits dropped first leave it below 2^64, in one
    // word; the rest of the shift (3 to 63 places) is then done on that word.
    const std::uint64_t top = (high << 55) | (low >> 9);
    const int rest = half_shift - 9;
    const std::uint64_t halves = top >> rest;  // floor(2 * value * 10^6), below 2^61
    // Whether any bits were dropped below `halves`, as 0 or 1.
    const std::uint64_t beyond_halves =
        ((low & 0x1FFu) | (top & ((std::uint64_t{1} << rest) - 1))) != 0 ? 1u : 0u;
    // The last bit of `halves` says whether the dropped fraction is at least a
    // half; it rounds up when it is more than a half, or exactly a half with an
    // odd quotient below.
    const std::uint64_t millionths = halves >> 1;
    return millionths + (halves & (beyond_halves | millionths) & 1u);
}

}  // namespace

std::size_t format_fixed_field(char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t exponent_bits = (bits >> 52) & 0x7FF;
    if (exponent_bits == 0x7FF) {
        // An infinity or a NaN: the C library's own spelling, which for a NaN
        // differs between libraries (the sign shown or not).
        char text[longest_fixed_field + 1];
        const int length = std::snprintf(text, sizeof text, "%f", value);
        const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
        std::memcpy(out, text, size);
        return size;
    }
    if (!(std::fabs(value) < largest_integer_field)) {
        // Fixed notation with a precision is defined to give what printf gives
        // for "%.6f": the exact binary value rounded once, in the "C" locale.
        const std::to_chars_result result =
            std::to_chars(out, out + longest_fixed_field, value, std::chars_format::fixed, 6);
        return static_cast<std::size_t>(result.ptr - out);
    }

    // |value| = m * 2^-shift exactly. For a normal double m is the 52 stored
    // fraction bits under a leading 1, and the shift is 1075 (the exponent's
    // bias of 1023 and the 52 fraction places) less the stored exponent; a
    // subnormal or a zero has m as the fraction bits alone, times 2^-1074.
    // Below 10^12 < 2^40 a normal m of 53 bits needs a shift of 13 or more.
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFu;
    const std::uint64_t mantissa = exponent_bits != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
    const int shift = exponent_bits != 0 ? 1075 - static_cast<int>(exponent_bits) : 1074;
    const std::uint64_t millionths = millionths_of(mantissa, shift);

    char* at = out;
    // A minus sign on every value with the sign bit set, also -0 and what
    // rounds to zero; the next character overwrites it on the others.
    *at = '-';
    at += bits >> 63;

    // The digits before the point, of a number below 10^12: counted, then
    // written from the last pair back to the first.
    std::uint64_t whole = millionths / 1000000u;
    int digit_count = 1;
    for (std::uint64_t power = 10; digit_count < 12 && whole >= power; power *= 10) ++digit_count;
    at += digit_count;
    char* digit = at;
    while (whole >= 100) {
        digit -= 2;
        put_two_digits(digit, static_cast<std::uint32_t>(whole % 100));
        whole /= 100;
    }
    if (whole >= 10) {
        put_two_digits(digit - 2, static_cast<std::uint32_t>(whole));
    } else {
        digit[-1] = static_cast<char>('0' + whole);
    }

    // The point and six decimals, as three pairs.
    const auto decimals = static_cast<std::uint32_t>(millionths % 1000000u);
    *at++ = '.';
    put_two_digits(at, decimals / 10000);
    put_two_digits(at + 2, decimals / 100 % 100);
    put_two_digits(at + 4, decimals % 100);
    return static_cast<std::size_t>(at + 6 - out);
}

std::size_t format_row_text(char* buffer, const result_row& row, bool sampled) {
    const double fields[7] = {row.radius, row.deflection, row.slope, row.curvature,
                              row.moment, row.stress,     row.pitch_error};
    const int count = sampled ? 7 : 6;
    char* at = buffer;
    for (int i = 0; i < count; ++i) {
        if (i > 0) *at++ = '\t';
        at += format_fixed_field(at, fields[i]);
    }
    *at++ = '\r';
    *at++ = '\n';
    *at = '\0';
    return static_cast<std::size_t>(at - buffer);
}

std::size_t format_result_row(char* buffer, bool sampled) {
    plate_job_record& job = plate_job;
    const result_row row =
        derive_row(job, job.radius, job.state[0], job.state[1], job.state[2], sampled);
    store_row_quantities(job, row, sampled);
    return format_row_text(buffer, row, sampled);
}

bool write_result_table(std::int32_t step_count) {
    // Another program may hold the file for a moment: the open is retried. If
    // it still fails, the integration runs all the same, so the record ends
    // as after any job, and only the writes are skipped.
    std::FILE* table = platform_open_retrying(result_table_name, file_mode::write);
    const result_row_sink put = [](void* file, const result_row*, bool, const char* bytes,
                                   std::size_t size) {
        if (file != nullptr) std::fwrite(bytes, 1, size, static_cast<std::FILE*>(file));
    };

    // The header through the same writer, then every row as it is made.
    put(table, nullptr, false, result_table_header, result_table_header_size);
    integrate_result_rows(step_count, put, table);

    if (table == nullptr) {
        // Make sure the previous job's table is not taken for this one's.
        return platform_remove(result_table_name);
    }
    // A full disk or a failed write leaves a partial table; it must not be read
    // as a complete one.
    const bool failed = std::ferror(table) != 0;
    if (std::fclose(table) != 0 || failed) return platform_remove(result_table_name);
    return true;
}

void integrate_result_rows(std::int32_t step_count, result_row_sink sink, void* context,
                           bool with_text) {
    plate_job_record& job = plate_job;
    char buffer[result_row_buffer_size];
    char* const text = with_text ? buffer : nullptr;
    const auto put_sampled_row = [&](double r, double w, double slope, double curvature) {
        const result_row row = derive_row(job, r, w, slope, curvature, true);
        store_row_quantities(job, row, true);
        sink(context, &row, true, text, with_text ? format_row_text(text, row, true) : 0);
    };
    if (const double* kept = kept_rows_for(job, step_count)) {
        // The shooting's last centre trial ran these very steps from this
        // very state: its rows are the ones the integration below would give.
        const std::int32_t sampled = result_row_count(step_count) - 1;
        for (std::int32_t i = 0; i < sampled; ++i, kept += 4)
            put_sampled_row(kept[0], kept[1], kept[2], kept[3]);
        job.radius = kept[0];
        job.state[0] = kept[1];
        job.state[1] = kept[2];
        job.state[2] = kept[3];
    } else {
        // The integration keeps the radius and state in registers and puts
        // them into the record once, after the last step, where they must be
        // when the job ends (a job without shooting continues from them).
        rk4_lanes<double, true> plate(step_constants_of(job), job.radius, job.state[0],
                                      job.state[1], job.state[2]);
        for (std::int32_t i = 0; i < step_count; ++i) {
            if (i % 10 == 0)
                put_sampled_row(plate.radius, plate.deflection, plate.slope, plate.curvature);
            plate.step();
        }
        job.radius = plate.radius;
        job.state[0] = plate.deflection;
        job.state[1] = plate.slope;
        job.state[2] = plate.curvature;
    }
    const result_row last =
        derive_row(job, job.radius, job.state[0], job.state[1], job.state[2], false);
    store_row_quantities(job, last, false);
    sink(context, &last, false, text, with_text ? format_row_text(text, last, false) : 0);
}

bool discard_result_table() {
    if (std::FILE* table = platform_open_retrying(result_table_name, file_mode::write)) {
        if (std::fclose(table) == 0) return true;
    }
    return platform_remove(result_table_name);
}
