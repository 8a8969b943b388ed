// Writes the worked example's parameter file and the table that the tests hold
// for it into a directory, as IN_FM.txt and OUT_M.xls, so that
// compare_tables.sh can check every platform's table against the same bytes.
// The parameter file has CR LF line ends, as a Windows controlling program
// writes it; the shipped examples/IN_FM.txt, the comparison's next job, has LF.
#include <cstdio>
#include <filesystem>

#include "support/test_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_worked_example DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    plate_test::write_file(dir / "IN_FM.txt",
                          plate_test::with_crlf_line_ends(plate_test::example_parameters));
    plate_test::write_file(dir / "OUT_M.xls", plate_test::example_table());
    return plate_test::read_file(dir / "OUT_M.xls") == plate_test::example_table() ? 0 : 1;
}
