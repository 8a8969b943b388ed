// `plate_ctl plot` with the real gnuplot: the pictures, names that a shell or
// gnuplot would misread, and the ways it fails.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "ctl_test_support.h"

using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::write_file;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether a text element reads `label`, with the blanks gnuplot pads ticks with.
bool has_tick_label(const std::string& svg, const std::string& label) {
    for (std::size_t at = svg.find(label + "<"); at != std::string::npos;
         at = svg.find(label + "<", at + 1)) {
        std::size_t before = at;
        while (before > 0 && svg[before - 1] == ' ') --before;
        if (before > 0 && svg[before - 1] == '>') return true;
    }
    return false;
}

// The picture shows the data: axis labels with units, and tick values that
// only the example's ranges give (deflection to -0.05 mm, moment to 150).
void expect_example_svg(const std::string& svg) {
    EXPECT_EQ(0u, svg.find("<?xml")) << svg.substr(0, 100);
    EXPECT_TRUE(contains(svg, "<svg"));
    for (const char* text :
         {"radius r [mm]", "deflection w [mm]", "moment M", "[N·mm/mm]", "stress σ", "[N/mm"}) {
        EXPECT_TRUE(contains(svg, text)) << text;
    }
    for (const char* tick : {"-0.05", "150"}) EXPECT_TRUE(has_tick_label(svg, tick)) << tick;
}

class Plot : public ::testing::Test {
protected:
    void SetUp() override {
        // gnuplot's scratch files go to a temporary directory of the test's,
        // whose name no script could quote naively.
        scratch_parent_ = work_ / "tmp 'it\"s' $(touch PWNED) `touch PWNED`;";
        std::filesystem::create_directory(scratch_parent_);
        const char* previous = getenv("TMPDIR");
        had_tmpdir_ = previous != nullptr;
        if (had_tmpdir_) previous_tmpdir_ = previous;
        setenv("TMPDIR", scratch_parent_.c_str(), 1);
        write_file(work_ / "OUT_M.xls", ctl_test::example_table());
    }
    void TearDown() override {
        if (had_tmpdir_) {
            setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        // Nothing was run by a shell, and every scratch file is gone.
        EXPECT_FALSE(std::filesystem::exists(work_ / "PWNED"));
        EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(scratch_parent_));
    }

    ctl_test::temp_dir work_;
    std::filesystem::path scratch_parent_;
    bool had_tmpdir_ = false;
    std::string previous_tmpdir_;
};

TEST_F(Plot, SvgOfTheSolversTable) {
    const auto result = run_ctl({"plot", "OUT_M.xls", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
    expect_example_svg(read_file(work_ / "plot.svg"));
}

TEST_F(Plot, PngByNameAndByFormat) {
    for (const char* name : {"plot.png", "PLOT.PNG"}) {
        const auto result = run_ctl({"plot", "OUT_M.xls", "--output", name}, work_.path());
        EXPECT_EQ(0, result.status) << result.err;
    }
    const auto by_format =
        run_ctl({"plot", "OUT_M.xls", "-o", "picture.img", "--format", "png"}, work_.path());
    EXPECT_EQ(0, by_format.status) << by_format.err;
    for (const char* name : {"plot.png", "PLOT.PNG", "picture.img"}) {
        const std::string png = read_file(work_ / name);
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8)) << name;
        EXPECT_EQ(800u, big_endian_at(png, 16)) << name;
        EXPECT_EQ(960u, big_endian_at(png, 20)) << name;
    }
}

TEST_F(Plot, TheTableAsRunPrintsItPlotsAlike) {
    write_file(work_ / "printed.tsv", ctl_test::example_table_text());
    const auto result = run_ctl({"plot", "printed.tsv", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    expect_example_svg(read_file(work_ / "plot.svg"));
}

TEST_F(Plot, NamesWithQuotesAndShellSyntaxAreOnlyNames) {
    const std::string odd = "a 'b' \"c\" $(touch PWNED) `touch PWNED`; \\ d";
    write_file(work_ / (odd + ".xls"), ctl_test::example_table());
    const auto result = run_ctl({"plot", odd + ".xls", "-o", odd + ".svg"}, work_.path());
    EXPECT_EQ(0, result.status) << result.err;
    expect_example_svg(read_file(work_ / (odd + ".svg")));
}

TEST_F(Plot, AFileThatIsNoTableFailsAndWritesNoPicture) {
    write_file(work_ / "IN_FM.txt", ctl_test::example_parameters);
    const auto result = run_ctl({"plot", "IN_FM.txt", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "IN_FM.txt is a parameter file")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "plot.svg"));

    write_file(work_ / "notes.txt", "notes\nthe plate of Monday\n");
    const auto notes = run_ctl({"plot", "notes.txt", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(1, notes.status);
    EXPECT_TRUE(contains(notes.err, "notes.txt: line 2 is not a row of six or seven")) << notes.err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "plot.svg"));
}

TEST_F(Plot, ATemporaryDirectoryThatDoesNotExistIsNamed) {
    setenv("TMPDIR", (work_ / "no such dir").c_str(), 1);
    const auto result = run_ctl({"plot", "OUT_M.xls", "-o", "plot.svg"}, work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("plate_ctl: TMPDIR names " + (work_ / "no such dir").string() +
                  ", which is not a directory: plotting needs one for its scratch files (set TMPDIR "
                  "to one, or unset it to use /tmp)\n",
              result.err);
    EXPECT_FALSE(std::filesystem::exists(work_ / "plot.svg"));
}

TEST_F(Plot, MissingGnuplotIsNamed) {
    const auto result = run_ctl(
        {"plot", "OUT_M.xls", "-o", "plot.svg", "--gnuplot", "/nonexistent/gnuplot"}, work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "/nonexistent/gnuplot")) << result.err;
    EXPECT_TRUE(contains(result.err, "gnuplot-nox")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "plot.svg"));
}

TEST_F(Plot, AGnuplotThatFailsIsAFailure) {
    const std::filesystem::path fake = work_ / "failing_gnuplot";
    write_file(fake, "#!/bin/sh\necho 'cannot draw' >&2\nexit 4\n");
    chmod(fake.c_str(), 0755);
    const auto result = run_ctl(
        {"plot", "OUT_M.xls", "-o", "plot.svg", "--gnuplot", "./failing_gnuplot"}, work_.path());
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "cannot draw"))
        << "gnuplot's own message is shown: " << result.err;
    EXPECT_TRUE(contains(result.err, "exit status 4")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "plot.svg"));
}

}  // namespace
