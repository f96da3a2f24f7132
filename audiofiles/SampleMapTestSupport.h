// Test fixture of the sample maps: an ensemble with sampler modules made as the program makes
// them, the services installed as at start-up, a settings store and a folder of generated files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace audiofiles_test {

// 16-bit (or other width) PCM frames of a ramp.
inline std::string Pcm(int frames, int channels, int bits = 16) {
  Bytes d;
  for (int i = 0; i < frames * channels; ++i) {
    const int v = (i * 37) % 2000 - 1000;
    if (bits == 16) d.u16(static_cast<uint16_t>(v));
    else d.u8(0).u16(static_cast<uint16_t>(v));
  }
  return d.b;
}

// An ensemble with sampler modules made as the program makes them, the file factory and sample
// map service installed as at start-up, a settings store and a folder of generated files.
class SampleMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAudioFileFactory();
    InstallSampleMapService();
    std::string pattern = (std::filesystem::temp_directory_path() / "samplemapsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
    savedEnv_ = saved ? saved : "";
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("SampleMapTest", "SMPT");
    std::filesystem::create_directory(dir_ + "/tmp");
    VM::QB::gSettings->setString(kSettingTempFolder, dir_ + "/tmp", VM::QB::kWriteUser);
    ensemble_ = std::make_unique<TEnsemble>(nullptr);
  }
  void TearDown() override {
    ensemble_.reset();
    VM::QB::ReleaseSettings();
    std::filesystem::remove_all(dir_);
    if (savedEnv_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", savedEnv_.c_str(), 1);
  }

  TSModul* AddSampler(int type = 220) {
    TSModul* m = TSModul::CreateByType(ensemble_->GetRootModule(), type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ensemble_->GetRootModule()->InsertChildModule(m));
    return m;
  }
  std::string WriteWav(const std::string& name, int frames = 400, int channels = 1, int bits = 16,
                       uint32_t rate = 44100) {
    const std::string path = dir_ + "/" + name;
    WriteFile(path, Wav(1, static_cast<uint16_t>(channels), rate, static_cast<uint16_t>(bits),
                        Pcm(frames, channels, bits)).b);
    return path;
  }
  size_t Registered() const { return ensemble_->GetSampleDataList().size(); }

  std::string dir_, savedEnv_;
  std::unique_ptr<TEnsemble> ensemble_;
};

}  // namespace audiofiles_test
