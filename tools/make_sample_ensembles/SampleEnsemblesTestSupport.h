// Test support of the sample ensembles' tests: the program started and every sample ensemble
// written into a temporary folder of the test's own, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/shell/Startup.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace app::test {

class SampleEnsemblesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    std::string pattern = (std::filesystem::temp_directory_path() / "sampleensXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::string error;
    ASSERT_TRUE(app::WriteSampleEnsembles(dir_, error)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

}  // namespace app::test
