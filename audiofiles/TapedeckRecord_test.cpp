// The tape deck's part of an ensemble file: tapes come back with their files and lengths, and
// damaged parts are refused.
#include "audiofiles/RecordBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "audiofiles/TapeTestSupport.h"
#include "base/MessageError.h"
#include "qb/FileSystem.h"
#include "structure/files/StructureFilesTestSupport.h"
#include "structure/TSModul.h"

namespace {

using platform::MessageAnswer;

// Checks the tape part by writing whole ensembles to bytes and reading them into fresh ones. The
// first test sends a memory tape with a file, a disk tape and a blank tape through a round trip,
// then reads the same bytes again after the audio file has been spoiled. The second finds the part
// inside the bytes, overwrites single fields and expects the reader to refuse them, or to cap a
// length that is too long.
class TapedeckRecordTest : public tapetest::TapeFixture {};

// The bytes of the tape part of a tape deck in memory mode without a file: present, mode 0,
// the length in seconds twice.
std::string TapePart(int32_t mode, int32_t seconds) {
  std::string b;
  // The four integers lie at byte offsets 0, 4, 8 and 12, which the damage cases below use to
  // address a field.
  for (int32_t v : {1, mode, seconds, seconds}) b.append(reinterpret_cast<const char*>(&v), 4);
  return b;
}

TEST_F(TapedeckRecordTest, TapeDecksComeBackFromAnEnsembleWithTheirFiles) {
  const VM::QB::FileName file(dir / "song.wav");
  {
    TRecordBuffer& source = Tape(Deck());
    source.SetRecordedFrames(1024);
    source.Save(file);
    ASSERT_TRUE(VM::QB::FileExists(file));
  }
  commands_test::EnsembleFixture one;
  TSModul* memory = one.Add(one.Root(), 441);
  TSModul* disk = one.Add(one.Root(), 440);
  TSModul* plain = one.Add(one.Root(), 441);
  ASSERT_NE(memory, nullptr);
  memory->mpRecordBuffer->Load(file);
  ASSERT_TRUE(disk->mpRecordBuffer->SetDiskMode(true));
  disk->mpRecordBuffer->Load(file);
  // Without a file or content this tape takes the length-only layout, so 5000 ms travels as 5
  // seconds.
  plain->mpRecordBuffer->SetLengthMs(5000);
  const auto bytes = files_test::WriteEnsemble(one.ensemble.get());

  commands_test::EnsembleFixture two;
  files_test::ReadEnsemble(two.ensemble.get(), bytes);
  ASSERT_EQ(two.Root()->mNumChildren, 3);
  IRecordBuffer* a = two.Root()->mppChild[0]->mpRecordBuffer;
  IRecordBuffer* b = two.Root()->mppChild[1]->mpRecordBuffer;
  IRecordBuffer* c = two.Root()->mppChild[2]->mpRecordBuffer;
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  EXPECT_FALSE(a->IsDiskMode());
  EXPECT_EQ(a->GetFileName(), file);
  EXPECT_EQ(a->GetRecordedFrames(), 1024);
  EXPECT_EQ(a->GetAudioBuf()->GetNumFrames(), 1024);
  EXPECT_EQ(a->GetAudioBuf()->GetNumChannels(), 2);
  EXPECT_TRUE(b->IsDiskMode());
  EXPECT_EQ(b->GetRecordedFrames(), 1024);
  EXPECT_EQ(b->GetFileName(), file);
  EXPECT_EQ(c->GetLengthMs(), 5000);
  EXPECT_FALSE(c->HasContent());
  // The module's own length is in seconds and has to follow the tape's 5000 ms.
  EXPECT_EQ(two.Root()->mppChild[2]->mLength, 5.0f);
  EXPECT_TRUE(sink.shown.empty()) << LastText();

  // A tape file damaged since the save is reported; the ensemble loads and the tape keeps its name.
  dir.write("song.wav", "RIFF\x04\0\0\0junk");
  commands_test::EnsembleFixture three;
  files_test::ReadEnsemble(three.ensemble.get(), bytes);
  ASSERT_EQ(three.Root()->mNumChildren, 3);
  // Searching backwards from position 0 makes this a prefix test; the reader's own error text
  // after it is left open.
  EXPECT_EQ(LastText().rfind("Couldn't load " + file.path() + "!\n", 0), 0u) << LastText();
  EXPECT_EQ(three.Root()->mppChild[0]->mpRecordBuffer->GetFileName(), file);
  EXPECT_FALSE(three.Root()->mppChild[0]->mpRecordBuffer->HasContent());
}

TEST_F(TapedeckRecordTest, DamagedTapePartsAreRefused) {
  commands_test::EnsembleFixture one;
  TSModul* deck = one.Add(one.Root(), 440);
  ASSERT_NE(deck, nullptr);
  deck->mpRecordBuffer->SetLengthMs(7000);
  const auto bytes = files_test::WriteEnsemble(one.ensemble.get());
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(TapePart(0, 7));
  ASSERT_NE(at, std::string::npos);
  struct Case { size_t offset; int32_t value; };
  // Mode 2 and mode -1 lie on either side of the valid range. The last case leaves the first
  // length at 7 and spoils the repeated one, which is refused although its value is otherwise
  // unused.
  const Case cases[] = {{4, 2}, {4, -1}, {8, -3}, {12, -1}};
  for (const Case& c : cases) {
    auto damaged = bytes;
    std::memcpy(damaged.data() + at + c.offset, &c.value, 4);
    commands_test::EnsembleFixture two;
    try {
      files_test::ReadEnsemble(two.ensemble.get(), damaged);
      // Reaching this line means that the reader accepted the damage. An exception of another type
      // is not caught here and fails the test too.
      ADD_FAILURE() << "read field " << c.offset << " = " << c.value;
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u) << c.offset;
    }
  }
  // A length past one hour reads as one hour.
  auto longer = bytes;
  const int32_t huge = 2000000000;
  // Both copies are changed, so the result is the same whichever one the reader uses.
  std::memcpy(longer.data() + at + 8, &huge, 4);
  std::memcpy(longer.data() + at + 12, &huge, 4);
  commands_test::EnsembleFixture three;
  files_test::ReadEnsemble(three.ensemble.get(), longer);
  // One hour at 44100 frames per second is 158760000 frames, and the buffer is expected to hold 7
  // more than the tape's length.
  EXPECT_EQ(three.Root()->mppChild[0]->mpRecordBuffer->GetAudioBuf()->GetNumFrames(), 3600 * 44100 + 7);
}

}  // namespace
