// The tables that a resident solver gives for parameter files sent to it one
// after the other: each job through the solver's own job function, run_job,
// in a scratch directory, on the one record that every job of a process
// shares, so that a job of boundary type 3 continues from the one before.
//
//   web_resident_tables OUT_DIR FILE...
//
// writes OUT_DIR/K.xls, the bytes of "OUT_M.xls" after the K-th file's job
// (from 1), and OUT_DIR/K.txt, the same table as a terminal shows it (the
// header decoded to UTF-8, LF line ends).
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/result_table.h"
#include "job/job_sequence.h"
#include "output/write_result_table.h"
#include "support/test_files.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: web_resident_tables OUT_DIR FILE...\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) inputs.push_back(plate_test::read_file(argv[i]));

    plate_test::scoped_work_dir scratch;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        plate_test::write_file("IN_FM.txt", inputs[k]);
        if (!run_job()) {
            std::fprintf(stderr, "job %zu: no table\n", k + 1);
            return 1;
        }
        const std::string table = plate_test::read_file("OUT_M.xls");
        std::string text = plate::result_table_header_utf8;
        for (std::size_t i = result_table_header_size; i < table.size(); ++i) {
            if (table[i] != '\r') text += table[i];
        }
        const std::string name = std::to_string(k + 1);
        plate_test::write_file(out / (name + ".xls"), table);
        plate_test::write_file(out / (name + ".txt"), text);
    }
    return 0;
}
