#include "exports/deliver_results.h"

#include "exports/csv_export.h"
#include "exports/xlsx_export.h"
#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

const choice_list<result_format>& result_format_choices() {
    static const choice_list<result_format> choices = {
        {"table", result_format::table},
        {"csv", result_format::csv},
        {"xlsx", result_format::xlsx},
    };
    return choices;
}

std::optional<result_format> result_format_named(const std::string& name) {
    return choice_named(result_format_choices(), name);
}

std::string result_format_names(const std::string& separator) {
    return choice_names(result_format_choices(), separator);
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
                write_file_atomically(*delivery.output, csv);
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
