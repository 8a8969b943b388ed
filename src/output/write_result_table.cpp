#include "output/write_result_table.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "job/plate_job.h"
#include "job/platform.h"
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

namespace {

// The derived quantities of a row at radius r with state y, for the plate in
// the record. The final row computes no Pe and carries the record's last one.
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

// Stores what a written row leaves in the record.
void store_row_quantities(plate_job_record& job, const result_row& row, bool sampled) {
    job.moment = row.moment;
    job.stress = row.stress;
    if (sampled) job.pitch_error = row.pitch_error;
}

}  // namespace

std::size_t format_fixed_field(char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7FF0000000000000u) == 0x7FF0000000000000u) {
        // An infinity or a NaN: the C library's own spelling, which for a NaN
        // differs between libraries (the sign shown or not).
        char text[longest_fixed_field + 1];
        const int length = std::snprintf(text, sizeof text, "%f", value);
        const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
        std::memcpy(out, text, size);
        return size;
    }
    // Fixed notation with a precision is defined to give what printf gives for
    // "%.6f": the exact binary value rounded once, in the "C" locale.
    const std::to_chars_result result =
        std::to_chars(out, out + longest_fixed_field, value, std::chars_format::fixed, 6);
    return static_cast<std::size_t>(result.ptr - out);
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

void integrate_result_rows(std::int32_t step_count, result_row_sink sink, void* context) {
    plate_job_record& job = plate_job;
    char text[result_row_buffer_size];
    const auto put_sampled_row = [&](double r, double w, double slope, double curvature) {
        const result_row row = derive_row(job, r, w, slope, curvature, true);
        store_row_quantities(job, row, true);
        sink(context, &row, true, text, format_row_text(text, row, true));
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
    sink(context, &last, false, text, format_row_text(text, last, false));
}

bool discard_result_table() {
    if (std::FILE* table = platform_open_retrying(result_table_name, file_mode::write)) {
        if (std::fclose(table) == 0) return true;
    }
    return platform_remove(result_table_name);
}
