// The worked example that the tests share is the one shipped in examples/.
#include <gtest/gtest.h>

#include "support/test_files.h"

namespace {

TEST(WorkedExample, TheParameterFileIsTheShippedOneByteForByte) {
    EXPECT_EQ(plate_test::read_file(PLATE_EXAMPLE_INPUT), plate_test::example_parameters);
}

}  // namespace
