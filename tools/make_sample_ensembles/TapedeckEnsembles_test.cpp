// The tape deck ensembles record a second of a sine and play it back, in memory and from disk,
// rendered through the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program/MidiFileReader.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/RecordBuffer.h"
#include "platform/JackTestServer.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

class TapedeckEnsembles : public app::test::SampleEnsemblesTest {
 protected:
  // Loads the ensemble and renders the tape deck phrase; answers the left channel.
  std::vector<float> Render(TEnsemble& ensemble, const std::string& file) {
    EXPECT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/" + file)));
    app::MidiFile midi;
    std::string error;
    EXPECT_TRUE(app::ReadMidiFile(dir_ + "/tapedeck.mid", midi, error)) << error;
    app::RenderResult result;
    EXPECT_TRUE(app::RenderEnsemble(ensemble, midi.events, 0.1, result, error)) << error;
    std::vector<float> left(result.samples.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = result.samples[2 * i];
    return left;
  }
  TSModul* Deck(TEnsemble& ensemble) {
    TSModul* deck = nullptr;
    ensemble.GetRootModule()->Walk([&deck](TSModul* m) {
      if (m->mType == 441) deck = m;
      return true;
    });
    return deck;
  }
};

constexpr long kRate = 44100;
const long kPlayFrame = std::lround(app::kTapePlaySeconds * kRate);
// The tape's 16 bits round toward zero at 32767 steps: within two steps of 1/32768.
constexpr double k16Bits = 2.0 / 32768.0;

TEST_F(TapedeckEnsembles, TheMemoryDeckPlaysBackTheSecondItRecorded) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  const std::vector<float> y = Render(*ensemble, "tapedeck.ens");
  TSModul* deck = Deck(*ensemble);
  ASSERT_NE(deck, nullptr);
  const long recorded = std::lround(app::kTapeRecordSeconds * kRate);
  EXPECT_EQ(deck->mpRecordBuffer->GetRecordedFrames(), recorded);
  ASSERT_GT(static_cast<long>(y.size()), kPlayFrame + recorded);
  float peak = 0.0f;
  for (long k = 0; k < recorded; ++k) {
    ASSERT_NEAR(y[static_cast<size_t>(kPlayFrame + k)], y[static_cast<size_t>(k)], k16Bits) << k;
    peak = std::max(peak, std::fabs(y[static_cast<size_t>(k)]));
  }
  EXPECT_NEAR(peak, 0.5f, 0.01f) << "the sine was recorded";
  // Between the recording and the playback the deck monitors the sine.
  EXPECT_NE(y[static_cast<size_t>(recorded + 100)], 0.0f);
}

TEST_F(TapedeckEnsembles, TheDiskDeckPlaysBackWhatItRecordedAndLeavesA16BitWav) {
  const std::string wav = dir_ + "/tapedeck-disk.wav";
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  const std::vector<float> y = Render(*ensemble, "tapedeck-disk.ens");
  TSModul* deck = Deck(*ensemble);
  ASSERT_NE(deck, nullptr);
  EXPECT_TRUE(deck->mpRecordBuffer->IsDiskMode());
  const int frames = deck->mpRecordBuffer->GetRecordedFrames();
  // The recording starts once the stream records, within a timer period or two of the key.
  EXPECT_GT(frames, 0.9 * kRate);
  EXPECT_LE(frames, std::lround(app::kTapeRecordSeconds * kRate));
  const long start = std::lround(app::kTapeRecordSeconds * kRate) - frames;
  ASSERT_GT(static_cast<long>(y.size()), kPlayFrame + frames);
  for (long k = 0; k < frames; ++k)
    ASSERT_NEAR(y[static_cast<size_t>(kPlayFrame + k)], y[static_cast<size_t>(start + k)], k16Bits) << k;

  ensemble.reset();  // the stream closes the file
  EPtr<IAudioFile> file = OpenAudioFileForReading(VM::QB::FileName(wav), 0);
  EXPECT_EQ(file->GetFrameCount(), frames);
  EXPECT_EQ(file->GetBytesPerSample(), 2);
  EXPECT_EQ(file->GetNumChannels(), 2);
  EXPECT_EQ(file->GetSampleRate(), 44100);
}

TEST_F(TapedeckEnsembles, TheProgramRendersBoth) {
  for (const char* name : {"tapedeck", "tapedeck-disk"}) {
    const std::string out = dir_ + "/" + name + ".out.wav";
    const std::string cmd = std::string(QUORBEL_PROGRAM) + " '" + dir_ + "/" + name + ".ens' --midi '" + dir_ +
                            "/tapedeck.mid' --float --out '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_GT(fs::file_size(out), 2u * 44100u * 8u) << out;
  }
}

// Live, the program's timer runs the disk deck's jobs: the deck records its file while the
// program plays through a JACK server (whose dummy driver keeps the clock's pace).
TEST_F(TapedeckEnsembles, TheDiskDeckRecordsLiveThroughJack) {
  if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  platform::JackTestServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 44100)) << error;
  // The executable itself: its device list is made after the server started.
  const std::string command = "QUORBEL_SETTINGS_DIR=" + dir_ + " " QUORBEL_PROGRAM " " + dir_ + "/tapedeck-disk.ens --midi " +
                              dir_ + "/tapedeck.mid --jack --seconds 3 >" + dir_ + "/out.txt 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(dir_ + "/out.txt");
  const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EPtr<IAudioFile> file = OpenAudioFileForReading(VM::QB::FileName(dir_ + "/tapedeck-disk.wav"), 0);
  // The timer starts the recording within a few of its periods of the key; a loaded machine may
  // delay it further, so only most of the second is asked for.
  EXPECT_GT(file->GetFrameCount(), 0.5 * kRate) << "the recording began once the timer had run its jobs";
  EXPECT_LE(file->GetFrameCount(), kRate);
  EXPECT_EQ(file->GetBytesPerSample(), 2);
}

}  // namespace
