// EXPECT_FATAL(statement, line): the statement ends the process through
// fatal_error with exit code 1 and prints `line`. fatal_error prints on
// standard output while a death test reads standard error, so the statement
// runs with the two joined.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#define EXPECT_FATAL(statement, line)           \
    EXPECT_EXIT(                                \
        {                                       \
            dup2(STDERR_FILENO, STDOUT_FILENO); \
            statement;                          \
        },                                      \
        ::testing::ExitedWithCode(1), ::testing::HasSubstr(line))
