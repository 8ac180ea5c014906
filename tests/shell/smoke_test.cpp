// The data-file lookup points beside the test program.
#include <gtest/gtest.h>
#include "shell/data_files.h"
TEST(DataFiles, PathIsBesideTheExecutable) {
    EXPECT_NE(data_file_path("ZANDRIK.XM").find("/ZANDRIK.XM"), std::string::npos);
}
