// A path for a test's scratch file in the system's temporary directory,
// unique to the test process: the test programs of several builds (and of
// ctest's parallel runs) share that directory, and a fixed name there lets
// one run read a file another has just written.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vboard::testing {

inline std::string scratch_file(const std::string &name) {
    return (std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + "-" + name)).string();
}

}  // namespace vboard::testing
