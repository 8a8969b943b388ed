// The result table as text: its Shift_JIS header as UTF-8, its lines ended
// with line feeds.
#include "exports/table_text.h"

#include <gtest/gtest.h>

#include "ctl_test_support.h"
#include "engine/result_table.h"
#include "output/write_result_table.h"

using plate_ctl::shift_jis_to_utf8;
using plate_ctl::table_as_text;

namespace {

TEST(ShiftJis, TheSevenHeaderLabelsDecode) {
    const std::string table = ctl_test::example_table();
    const std::string header = table.substr(0, table.find('\r'));
    const std::string text = ctl_test::example_table_text();
    EXPECT_EQ(text.substr(0, text.find('\n')), shift_jis_to_utf8(header));
}

TEST(ShiftJis, BytesThatStartNoCharacterBecomeReplacementCharacters) {
    // 0xFF is no lead byte; 0x81 at the end is a character cut off.
    EXPECT_EQ(
        "a\xEF\xBF\xBD"
        "b\xE5\x8D\x8A"
        "c\xEF\xBF\xBD",
        shift_jis_to_utf8("a\xFF"
                          "b\x94\xBC"
                          "c\x81"));
}

TEST(TableText, DecodesTheHeaderAndEndsLinesWithLineFeeds) {
    EXPECT_EQ(ctl_test::example_table_text(), table_as_text(ctl_test::example_table()));
}

// The engine knows the header's text without a decoder, to read back a table
// that run printed; it must be what the decoder makes of the solver's bytes.
TEST(TableText, TheEnginesHeaderTextIsTheDecodedHeader) {
    const std::string header(result_table_header, result_table_header_size);
    EXPECT_EQ(std::string(plate::result_table_header_utf8), table_as_text(header));
}

TEST(TableText, OnlyTheHeaderIsDecoded) {
    // A byte above 0x7F after the first line is passed through as it is.
    EXPECT_EQ("h\n1\t\x94\n", table_as_text("h\r\n1\t\x94\r\n"));
}

}  // namespace
