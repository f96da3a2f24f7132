// Test helpers of the tape code: a fixture with the audio work folder in a temporary folder, the
// recording message sink and tape decks of a free-standing ensemble.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/RecordBuffer.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace tapetest {

class TapeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioFileFactory();
    InstallModuleBuffers();
    if (VM::QB::gSettings == nullptr) {
      // Settings of the test's own: tests of this program run side by side and would share
      // the work folder setting otherwise.
      const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
      if (saved != nullptr) savedSettingsDir = saved;
      setenv("QUORBEL_SETTINGS_DIR", dir.path().c_str(), 1);
      VM::QB::CreateSettings("TapeTest", "TAPE");
      ownSettings = true;
    }
    WriteSettingString(TStr("AudioWorkDir"), TStr(dir.path().c_str()));
  }
  void TearDown() override {
    WriteSettingString(TStr("AudioWorkDir"), TStr(""));
    if (ownSettings) {
      VM::QB::ReleaseSettings();
      if (savedSettingsDir.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
      else setenv("QUORBEL_SETTINGS_DIR", savedSettingsDir.c_str(), 1);
    }
  }
  // A tape deck of the ensemble's root (not inserted) with its tape.
  TSModul* Deck(int type = 441) {
    decks.emplace_back(TSModul::CreateByType(ensemble.GetRootModule(), type, 1));
    return decks.back().get();
  }
  TRecordBuffer& Tape(TSModul* deck) { return *static_cast<TRecordBuffer*>(deck->mpRecordBuffer); }
  std::string LastText() const { return sink.shown.empty() ? std::string() : sink.shown.back().text; }

  VM::QB::testing::TempFolder dir;
  bool ownSettings = false;
  std::string savedSettingsDir;
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
  TEnsemble ensemble{nullptr};
  std::vector<std::unique_ptr<TSModul>> decks;
};

}  // namespace tapetest
