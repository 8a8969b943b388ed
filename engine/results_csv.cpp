/*
 * Builds CSV text by appending to one string: a header line made from column symbols and ASCII
 * unit labels, then one line for each row. Header and rows both put the table's seven columns
 * before the four surface stresses, and nothing but this shared order ties a value to its name. A
 * caller that appends rows one at a time after the header gets the same bytes as the whole-table
 * call.
 */
#include "engine/results_csv.h"

#include <charconv>

namespace plate {

std::string column_unit(result_column::index column, const unit_labels& u) {
    switch (column) {
        case result_column::slope: return u.slope;
        case result_column::curvature: return u.curvature;
        case result_column::moment: return u.moment;
        case result_column::stress: return u.stress;
        default: return u.length;  // r, w and Pe
    }
}

std::string column_heading(result_column::index column, unit_system units) {
    return column_symbol(column) + bracketed(column_unit(column, ascii_units(units)));
}

const char* stress_column_symbol(stress_column::index column) {
    switch (column) {
        case stress_column::tangential_moment: return "Mt";
        case stress_column::tangential_stress: return "sigma_t";
        case stress_column::von_mises: return "sigma_vm";
        case stress_column::tresca: return "sigma_tresca";
    }
    return "";
}

double stress_column_value(const table_row& row, stress_column::index column) {
    switch (column) {
        case stress_column::tangential_moment: return row.tangential_moment;
        case stress_column::tangential_stress: return row.tangential_stress;
        case stress_column::von_mises: return row.von_mises;
        case stress_column::tresca: return row.tresca;
    }
    // Reached only for an index outside the four enumerators; the NaN would then print as nan.
    return not_computed;
}

std::string stress_column_heading(stress_column::index column, unit_system units) {
    const unit_labels u = ascii_units(units);
    // Mt is a moment per unit length as Mr is; the others are stresses.
    return stress_column_symbol(column) +
           bracketed(column == stress_column::tangential_moment ? u.moment : u.stress);
}

std::string csv_header(unit_system units) {
    std::string header;
    for (std::size_t i = 0; i < result_column_count; ++i) {
        if (i > 0) header += ',';
        header += column_heading(result_column::index(i), units);
    }
    for (std::size_t i = 0; i < stress_column_count; ++i) {
        header += ',';
        header += stress_column_heading(stress_column::index(i), units);
    }
    return header + '\n';
}

void append_number(std::string& out, double value) {
    // The longest shortest-form double takes 24 characters, such as -2.2250738585072014e-308, so
    // 32 suffice. No terminating null is written; result.ptr marks the end.
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

std::string results_csv(const std::vector<table_row>& rows, unit_system units,
                        stress_cells stresses) {
    std::string csv = csv_header(units);
    // About 20 bytes for each of eleven fields; this only saves reallocations, as longer lines
    // still fit.
    csv.reserve(csv.size() + rows.size() * 220);
    for (const table_row& row : rows) append_csv_row(csv, row, stresses);
    return csv;
}

void append_csv_row(std::string& csv, const table_row& row, stress_cells stresses) {
    // Listed by hand, so the order must follow result_column, which the header loops over.
    for (const double value :
         {row.radius, row.deflection, row.slope, row.curvature, row.moment, row.stress}) {
        append_number(csv, value);
        csv += ',';
    }
    // The sixth comma is already out, so skipping the value leaves an empty field and later
    // columns stay in place.
    if (row.sampled) append_number(csv, row.pitch_error);
    for (std::size_t i = 0; i < stress_column_count; ++i) {
        // Written even for an empty cell, so every line has ten commas.
        csv += ',';
        if (stresses == stress_cells::written) {
            append_number(csv, stress_column_value(row, stress_column::index(i)));
        }
    }
    csv += '\n';
}

}  // namespace plate
