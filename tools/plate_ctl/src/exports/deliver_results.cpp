#include "exports/deliver_results.h"

#include "exports/csv_export.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "exports/xlsx_export.h"

namespace plate_ctl {

std::optional<result_format> result_format_named(const std::string& name) {
    if (name == "table") return result_format::table;
    if (name == "csv") return result_format::csv;
    if (name == "xlsx") return result_format::xlsx;
    return std::nullopt;
}

void deliver_table(const std::string& table, const std::optional<std::filesystem::path>& output) {
    if (!output) {
        write_to_stdout(table_as_text(table));
    } else if (output->string() == "-") {
        write_to_stdout(table);
    } else {
        write_whole_file(*output, table);
    }
}

void deliver_results(const std::string& table, const std::vector<table_row>& rows,
                     const job_parameters* parameters, const result_delivery& delivery) {
    switch (delivery.format) {
        case result_format::table:
            deliver_table(table, delivery.output);
            return;
        case result_format::csv: {
            const std::string csv = results_csv(rows, delivery.units);
            if (delivery.output && delivery.output->string() != "-") {
                write_whole_file(*delivery.output, csv);
            } else {
                write_to_stdout(csv);
            }
            return;
        }
        case result_format::xlsx:
            if (!delivery.output || delivery.output->string() == "-") {
                throw ctl_error(exit_usage, "--format xlsx needs --output FILE");
            }
            write_workbook(*delivery.output, rows, parameters, delivery.units);
            return;
    }
}

}  // namespace plate_ctl
