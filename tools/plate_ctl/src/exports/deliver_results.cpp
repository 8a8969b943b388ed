#include "exports/table_text.h"
#include "exports/deliver_results.h"

#include "engine/results_csv.h"
#include "engine_names.h"
#include "exports/xlsx_export.h"
#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "output/write_result_table.h"

namespace plate_ctl {

namespace {

// Bytes gathered into pieces of about this size before they are written.
constexpr std::size_t piece_bytes = 1 << 16;

// Gathers bytes and hands them on in pieces: to a file being written whole
// (write_file_atomically_in_chunks), or to standard output.
class piece_writer {
public:
    explicit piece_writer(std::function<void(const std::string&)> put) : put_(std::move(put)) {
        pending_.reserve(piece_bytes + result_row_buffer_size);
    }
    std::string& pending() { return pending_; }
    void write_if_full() {
        if (pending_.size() >= piece_bytes) flush();
    }
    void flush() {
        if (!pending_.empty()) put_(pending_);
        pending_.clear();
    }

private:
    std::function<void(const std::string&)> put_;
    std::string pending_;
};

// Runs `fill` on a piece_writer whose pieces go to `output` (a file written
// whole, or standard output for "-" and for none).
void write_in_pieces(const std::optional<std::filesystem::path>& output,
                     const std::function<void(piece_writer&)>& fill) {
    if (output && output->string() != "-") {
        write_file_atomically_in_chunks(*output, [&](const chunk_sink& put) {
            piece_writer pieces([&](const std::string& bytes) { put(bytes.data(), bytes.size()); });
            fill(pieces);
            pieces.flush();
        });
    } else {
        piece_writer pieces([](const std::string& bytes) { write_to_stdout(bytes); });
        fill(pieces);
        pieces.flush();
    }
}

}  // namespace

void deliver_results(const std::string& table, const std::vector<table_row>& rows,
                     const job_parameters* parameters, const result_delivery& delivery,
                     stress_cells stresses) {
    switch (delivery.format) {
        case result_format::table:
            deliver_table(table, delivery.output);
            return;
        case result_format::csv: {
            const std::string csv = results_csv(rows, delivery.units, stresses);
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
            write_workbook(*delivery.output, rows, parameters, delivery.units, stresses);
            return;
    }
}

void deliver_streamed_results(std::uint64_t row_count, const job_parameters* parameters,
                              const result_delivery& delivery, const row_producer& produce) {
    switch (delivery.format) {
        case result_format::table: {
            // Byte for byte to a file or "-"; else as text: the header decoded,
            // every line ending in LF alone (table_as_text).
            const bool as_text = !delivery.output;
            write_in_pieces(delivery.output, [&](piece_writer& pieces) {
                const std::string header(result_table_header, result_table_header_size);
                pieces.pending() = as_text ? table_as_text(header) : header;
                produce([&](const table_row&, const char* text, std::size_t size) {
                    std::string& out = pieces.pending();
                    if (as_text && size >= 2 && text[size - 2] == '\r' && text[size - 1] == '\n') {
                        out.append(text, size - 2);
                        out += '\n';
                    } else {
                        out.append(text, size);
                    }
                    pieces.write_if_full();
                });
            });
            return;
        }
        case result_format::csv:
            write_in_pieces(delivery.output, [&](piece_writer& pieces) {
                pieces.pending() = csv_header(delivery.units);
                produce([&](const table_row& row, const char*, std::size_t) {
                    append_csv_row(pieces.pending(), row);
                    pieces.write_if_full();
                });
            });
            return;
        case result_format::xlsx:
            if (!delivery.output || delivery.output->string() == "-") {
                throw ctl_error(exit_usage, "--format xlsx needs --output FILE");
            }
            write_workbook_streamed(
                *delivery.output, row_count,
                [&](const table_row_sink& take) {
                    produce([&](const table_row& row, const char*, std::size_t) { take(row); });
                },
                parameters, delivery.units);
            return;
    }
}

}  // namespace plate_ctl
