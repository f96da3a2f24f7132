// Tests of the reports after a read (out of memory and corrupt samples first) and of the save
// warning's questions: whether a sample will be found again, and storing it with its modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/SampleMapTestSupport.h"
#include "platform/MessageBox.h"
#include "structure/EnsembleWarnings.h"
#include "structure/ModuleFlags.h"

namespace {

namespace fs = std::filesystem;
using namespace audiofiles_test;

class PendingSamples : public SampleMaps {
 protected:
  // An entry of the map bound to the file's buffer without loading it.
  TAudioFileBuf* Unloaded(TAudioFileMap* map, const std::string& path) {
    auto* entry = new TAudioFileMapEntry(map);
    entry->mpBuffer = TAudioFileBuf::GetOrCreateInstance(entry, Typed(path), map->GetRegistry());
    map->AddEntry(entry);
    return entry->mpBuffer;
  }
  TSModul* AddTo(TSModul* parent, int32_t type) {
    TSModul* m = TSModul::CreateByType(parent, type, 1);
    EXPECT_TRUE(parent->InsertChildModule(m));
    return m;
  }
};

TEST_F(PendingSamples, OutOfMemoryIsReportedBeforeCorrupt) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TAudioFileMap* map = AddSampler()->mpSampleMap;
  const std::string garbage = dir_ + "/corrupt.wav";
  WriteFile(garbage, "RIFF....not a wave file at all");
  TAudioFileBuf* corrupt = Unloaded(map, garbage);
  EXPECT_THROW(corrupt->Load(), std::exception);
  ASSERT_EQ(corrupt->GetStatus(), kBufCorrupt);
  corrupt->SetPending(true);
  for (const char* name : {"big1.wav", "big2.wav"}) {
    TAudioFileBuf* big = Unloaded(map, WriteWav(name));
    big->SetStatus(kBufOutOfMemory);
    big->SetPending(true);
  }
  // A buffer pending with another status keeps its mark.
  TAudioFileBuf* later = Unloaded(map, WriteWav("later.wav"));
  later->SetPending(true);

  TAudioFileBuf::LoadAllPending(map->GetRegistry(), nullptr);
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "2 Soundfiles could not be loaded due to insufficient memory");
  EXPECT_EQ(sink.shown[1].text, "A Soundfile could not be loaded because it is corrupt.");
  EXPECT_FALSE(corrupt->IsPending());
  EXPECT_TRUE(later->IsPending());
}

TEST_F(PendingSamples, AvailabilityAfterSaveLooksUpThroughTheStructure) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TSModul* root = ensemble_->GetRootModule();
  TSModul* outer = AddTo(root, kTypeMacro);
  TSModul* inner = AddTo(outer, kTypeMacro);
  TSModul* deep = AddTo(inner, 220);
  TSModul* outside = AddTo(root, 220);
  const std::string moved = WriteWav("moved.wav");
  const std::string stays = WriteWav("stays.wav");
  TAudioFileBuf* movedBuf = deep->mpSampleMap->AddAudioFile(Typed(moved))->mpBuffer;
  TAudioFileBuf* staysBuf = outside->mpSampleMap->AddAudioFile(Typed(stays))->mpBuffer;
  fs::remove(moved);

  // Two levels below the saved macro: its data would be lost.
  EXPECT_FALSE(movedBuf->IsAvailableAfterSave(outer));
  EXPECT_FALSE(movedBuf->IsAvailableAfterSave(nullptr));
  EXPECT_TRUE(staysBuf->IsAvailableAfterSave(nullptr));
  // Used only outside the saved structure: not part of that save, so nothing to warn about.
  EXPECT_TRUE(staysBuf->IsAvailableAfterSave(outer));
  fs::remove(stays);
  EXPECT_TRUE(staysBuf->IsAvailableAfterSave(outer));

  // The save warning's Yes stores the data with the modules inside the structure only.
  sink.answers = {platform::MessageAnswer::Yes};
  EXPECT_TRUE(WarnAboutMissingAudioData(*ensemble_, outer));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_TRUE(deep->mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles));
  EXPECT_FALSE(outside->mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles));
  EXPECT_TRUE(movedBuf->IsAvailableAfterSave(outer));
  EXPECT_TRUE(WarnAboutMissingAudioData(*ensemble_, outer));
  EXPECT_EQ(sink.shown.size(), 1u);

  // A buffer without data has nothing to lose.
  TAudioFileBuf* empty = Unloaded(outside->mpSampleMap, dir_ + "/none.wav");
  EXPECT_TRUE(empty->IsAvailableAfterSave(nullptr));
}

}  // namespace
