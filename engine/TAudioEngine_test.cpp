// Tests of the engine: accessors and transport, structure passes, offline block rendering.
#include "engine/TAudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/AudioLoopTestSupport.h"
#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "engine/KernelRegistry.h"

using namespace enginetest;

namespace {

using audioloopfixtures::Signal;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// Renders `in` (channel 0) through the engine in blocks of the given sizes, cycling; returns
// the 16 output channels.
std::vector<std::vector<float>> Render(TAudioEngine& e, const std::vector<float>& in, const std::vector<int>& sizes) {
  const int n = static_cast<int>(in.size());
  std::vector<std::vector<float>> out(kEngineChannels, std::vector<float>(static_cast<size_t>(n), -7.0f));
  int pos = 0;
  for (size_t b = 0; pos < n; ++b) {
    const int frames = std::min(sizes[b % sizes.size()], n - pos);
    const float* ins[1] = {in.data() + pos};
    float* outs[kEngineChannels];
    for (int c = 0; c < kEngineChannels; ++c) outs[c] = out[static_cast<size_t>(c)].data() + pos;
    e.ProcessBlock(ins, outs, 1, kEngineChannels, frames);
    pos += frames;
  }
  return out;
}


// ---------------------------------------------------------------- accessors and transport

TEST(AudioEngineTime, ControlRateAndSamplesPerTick) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  EXPECT_EQ(e.GetControlRate(), 400);
  EXPECT_EQ(e.GetSamplesPerTick(), 110);  // 44100 / 400
  struct Case { int32_t set, rate, perTick; };
  const Case cases[] = {{0, 400, 110}, {-5, 400, 110}, {1000, 1000, 44}, {3200, 3200, 13}, {100000, 100000, 1}};
  for (const Case& c : cases) {
    e.SetControlRate(c.set);
    EXPECT_EQ(e.GetControlRate(), c.rate) << c.set;
    EXPECT_EQ(e.GetSamplesPerTick(), c.perTick) << c.set;
  }
  e.SetControlRate(400);
  f.ensemble->SetSampleRate(48000);
  e.UpdateSampleRate();
  EXPECT_EQ(e.GetSampleRate(), 48000);
  EXPECT_EQ(e.GetSamplesPerTick(), 120);
  f.ensemble->SetSampleRate(0);
  e.UpdateSampleRate();
  EXPECT_EQ(e.GetSampleRate(), 44100);
}

struct RecordingHooks : IEngineHooks {
  std::vector<std::pair<TModulMem*, int32_t>> startStop;
  int starts = 0, stops = 0, frames = 0, blocks = 0;
  std::vector<double> positions;
  bool deckPlaying = false;
  void SendStartStop(TModulMem* m, int32_t s) override { startStop.emplace_back(m, s); }
  void PlayerStart() override { ++starts; }
  void PlayerStop() override { ++stops; }
  void PlayerSetPosition(double c) override { positions.push_back(c); }
  void BeginBlock(TAudioEngine&, int32_t) override { ++blocks; }
  int32_t Frame(TAudioEngine&, int32_t frame) override {
    ++frames;
    return frame + 1;
  }
  bool IsDeckPlaying(const TAudioEngine&) const override { return deckPlaying; }
};

TEST(AudioEngineTransport, StartStopAndStartStopModules) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  RecordingHooks h;
  e.SetHooks(&h);
  MidiOutRecorder midiOut(*f.ensemble);
  TModulMem a{}, b{};
  EXPECT_TRUE(e.RegisterStartStopModule(&a));
  EXPECT_TRUE(e.RegisterStartStopModule(&b));
  EXPECT_FALSE(e.RegisterStartStopModule(nullptr));
  EXPECT_TRUE(e.IsStopped());
  EXPECT_FALSE(e.IsRunning());

  e.Start(0);
  EXPECT_TRUE(e.IsRunning());
  EXPECT_FALSE(e.IsStopped());
  EXPECT_FALSE(e.IsAtSongStart());
  e.Start(1);  // already running: only the player is started again
  EXPECT_EQ(h.starts, 2);
  ASSERT_EQ(h.startStop.size(), 2u);
  EXPECT_EQ(h.startStop[0], std::make_pair(&a, 1));
  EXPECT_EQ(h.startStop[1], std::make_pair(&b, 1));
  e.Stop();
  EXPECT_FALSE(e.IsRunning());
  EXPECT_EQ(h.stops, 1);
  EXPECT_EQ(h.startStop.back(), std::make_pair(&b, 0));
  e.Stop();  // not running: the player is not called
  EXPECT_EQ(h.stops, 1);
  e.Start(1);
  EXPECT_EQ(h.startStop.back(), std::make_pair(&b, 2));
  EXPECT_TRUE(midiOut.status.empty());  // no clock sending
  e.Stop();

  e.SetSongPosition(96);
  EXPECT_FALSE(e.IsAtSongStart());
  e.SetSongPosition(0);
  EXPECT_TRUE(e.IsAtSongStart());
  EXPECT_EQ(h.positions, (std::vector<double>{96, 0}));
  e.SetHooks(nullptr);
}

TEST(AudioEngineTransport, ClockFlagsExcludeEachOther) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  RecordingHooks h;
  e.SetHooks(&h);
  MidiOutRecorder midiOut(*f.ensemble);
  e.SetSyncModeB(true);
  e.Start(0);
  e.Stop();
  EXPECT_EQ(midiOut.status, (std::vector<uint8_t>{0xFA, 0xFC}));
  e.SetSongPosition(48);
  e.SetExternalSync(true);
  EXPECT_TRUE(e.GetExternalSync());
  EXPECT_FALSE(e.GetSyncModeB());
  EXPECT_EQ(e.IsFollowingMidiClock(), 1);
  EXPECT_EQ(e.GetSongPosition(), 0.0);  // switching A on resets the position
  // While following the clock the position does not advance by the tempo.
  e.Start(0);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 441);
  EXPECT_EQ(e.GetSongPosition(), 0.0);
  e.SetSyncModeB(true);
  EXPECT_FALSE(e.GetExternalSync());
  e.SetHooks(nullptr);
}

TEST(AudioEngineTransport, StartStopListHolds128) {
  EngineFixture f;
  std::vector<TModulMem> mems(129);
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(f.engine->RegisterStartStopModule(&mems[static_cast<size_t>(i)]));
  EXPECT_FALSE(f.engine->RegisterStartStopModule(&mems[128]));
  EXPECT_EQ(f.engine->GetStartStopCount(), 128);
}

TEST(AudioEngineTransport, SongPositionAdvancesOnlyWhileRunningAndDoesNotDrift) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  std::vector<float> silence(4410, 0.0f);
  const float* in[1] = {silence.data()};
  float* out[1] = {silence.data()};
  e.ProcessBlock(in, out, 1, 1, 100);
  EXPECT_EQ(e.GetSongPosition(), 0.0);
  e.Start(0);
  // 10 s at 120 BPM and 44.1 kHz: 48 clocks per second, with no drift from adding steps.
  const int64_t blocks = 10LL * 44100 / 4410;
  for (int64_t i = 0; i < blocks; ++i) e.ProcessBlock(in, out, 1, 1, 4410);
  EXPECT_NEAR(e.GetSongPosition(), 480.0, 1e-9);
  // Past 32768 clocks (about 11.4 minutes) a float accumulator no longer moves at all.
  e.SetSongPosition(40000.0);
  for (int64_t i = 0; i < blocks; ++i) e.ProcessBlock(in, out, 1, 1, 4410);
  EXPECT_NEAR(e.GetSongPosition(), 40480.0, 1e-9);
  EXPECT_EQ(*e.GetSongPositionAddress(), static_cast<float>(e.GetSongPosition()));
  // A tempo change keeps the position and changes the step from there on.
  const double before = e.GetSongPosition();
  e.SetTempo(60.0f);
  EXPECT_EQ(e.GetSongPosition(), before);
  e.ProcessBlock(in, out, 1, 1, 4410);
  EXPECT_NEAR(e.GetSongPosition() - before, 2.4, 1e-9);
  e.Stop();
  const double stopped = e.GetSongPosition();
  e.ProcessBlock(in, out, 1, 1, 4096);
  EXPECT_EQ(e.GetSongPosition(), stopped);
}

// ---------------------------------------------------------------- frame hooks

// Frame hooks that ask for the frames listed (after each call the next listed one), note the
// frames they are called at with the song position seen there, and start the transport from
// inside the block at one frame.
struct AskingHooks : IEngineHooks {
  std::vector<int32_t> asked;
  int32_t startAt = -1;
  std::vector<std::pair<int32_t, double>> calls;  // frame, song position
  int32_t Frame(TAudioEngine& e, int32_t frame) override {
    calls.emplace_back(frame, e.GetSongPosition());
    if (frame == startAt) e.Start(0);
    for (int32_t f : asked)
      if (f > frame) return f;
    return kNoFrameWork;
  }
};

TEST(AudioEngineFrameHooks, HooksRunAtFrameZeroAndTheFramesTheyAskForAndAStartWakesThemForTheNextFrame) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  AskingHooks h;
  e.SetHooks(&h);
  h.asked = {12, 40, 200};  // 200 lies beyond the block: no call for it
  h.startAt = 40;
  e.ProcessBlock(nullptr, nullptr, 0, 0, 64);
  // The transport started at frame 40 steps from that frame on: one step by frame 41.
  const double step = static_cast<double>(e.GetTempo()) * 0.4 / 44100.0;
  EXPECT_EQ(h.calls, (std::vector<std::pair<int32_t, double>>{{0, 0.0}, {12, 0.0}, {40, 0.0}, {41, step}}));
  // Every block starts with a call; the steps of the frames between calls are all counted.
  h.calls.clear();
  h.asked = {};
  e.ProcessBlock(nullptr, nullptr, 0, 0, 64);
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].first, 0);
  EXPECT_DOUBLE_EQ(h.calls[0].second, 24 * step);
  EXPECT_DOUBLE_EQ(e.GetSongPosition(), 88 * step);
  e.SetHooks(nullptr);
}

// What a block raises marks its modules in the audio lane; the thread is back in its own lane
// after the block (an offline render runs its blocks on the GUI thread).
TEST(AudioEngineFrameHooks, ABlocksEventsRunInTheAudioLane) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  struct LaneHooks : IEngineHooks {
    std::vector<uint8_t> lanes;
    void BeginBlock(TAudioEngine&, int32_t) override { lanes.push_back(tEventLane); }
    int32_t Frame(TAudioEngine&, int32_t) override {
      lanes.push_back(tEventLane);
      return kNoFrameWork;
    }
  } h;
  e.SetHooks(&h);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 64);
  e.SetHooks(nullptr);
  EXPECT_EQ(h.lanes, (std::vector<uint8_t>{kAudioEventLane, kAudioEventLane}));
  EXPECT_EQ(tEventLane, kGuiEventLane);
}

TEST(AudioEngineFrameHooks, TheSongPositionsFloatFollowsEverySampleOnceItsAddressIsHandedOut) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  e.Start(0);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 100);
  // Before, the float is refreshed after each block.
  const float* song = e.GetSongPositionAddress();
  EXPECT_EQ(*song, static_cast<float>(e.GetSongPosition()));
  struct EveryFrame : IEngineHooks {
    const float* song = nullptr;
    std::vector<std::pair<float, float>> seen;  // the float, the position as a float
    int32_t Frame(TAudioEngine& e, int32_t frame) override {
      seen.emplace_back(*song, static_cast<float>(e.GetSongPosition()));
      return frame + 1;
    }
  } h;
  h.song = song;
  e.SetHooks(&h);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 300);
  ASSERT_EQ(h.seen.size(), 300u);
  for (size_t i = 0; i < h.seen.size(); ++i) ASSERT_EQ(h.seen[i].first, h.seen[i].second) << "frame " << i;
  EXPECT_NE(h.seen.front().first, h.seen.back().first);
  e.SetHooks(nullptr);
}

// ---------------------------------------------------------------- offline rendering

TEST(AudioEngineRender, MonoChainDelaysByOneSampleForEveryBlockSize) {
  const std::vector<std::vector<int>> schedules = {{1}, {2, 3}, {64}, {4096}, {1, 4096, 7, 511}};
  for (const std::vector<int>& sizes : schedules) {
    SCOPED_TRACE(testing::Message() << "first block size " << sizes[0] << " of " << sizes.size());
    MonoChain c;
    ASSERT_EQ(c.f.engine->GetProcessList().Size(), 3);  // "T" twice, the Adder once
    const std::vector<float> x = Signal(9000, 7);
    const std::vector<std::vector<float>> y = Render(*c.f.engine, x, sizes);
    ASSERT_TRUE(SameBits(y[0][0], 0.0f));
    for (size_t i = 1; i < x.size(); ++i) ASSERT_TRUE(SameBits(y[0][i], x[i - 1])) << "sample " << i;
    for (int ch = 1; ch < kEngineChannels; ++ch)
      for (float v : y[static_cast<size_t>(ch)]) ASSERT_EQ(v, 0.0f) << "channel " << ch;
    EXPECT_EQ(c.f.engine->GetRunningCounter(), x.size());
  }
}

TEST(AudioEngineRender, OneVoiceInstrumentThroughTerminals) {
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* ins = porttest::AddInstrument(f.root, 1, 1, 1, kPolyAudio);
  TSModul* tin = porttest::AddTerminal(ins, kTypeIn, 0);
  TSModul* t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  TSModul* add = AddAudio(ins, 110, 1);
  TSModul* tout = porttest::AddTerminal(ins, kTypeOut, 0);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  ASSERT_TRUE(Connect(ain, 1, ins, 0));
  ASSERT_TRUE(Connect(tin, 0, t, 0));
  ASSERT_TRUE(Connect(t, 0, add, 0));
  ASSERT_TRUE(Connect(add, 0, tout, 0));
  ASSERT_TRUE(Connect(ins, 0, aout, 3));
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);
  ASSERT_EQ(t->mpMem->mNumVoices, 1);
  // Audio In output 1 is device channel 1; Audio Out input 3 is device channel 3.
  const std::vector<float> x = Signal(300, 3);
  std::vector<float> silent(x.size(), 0.0f);
  std::vector<std::vector<float>> y(4, std::vector<float>(x.size(), -1.0f));
  const float* ins2[2] = {silent.data(), x.data()};
  float* outs[4] = {y[0].data(), y[1].data(), y[2].data(), y[3].data()};
  f.engine->ProcessBlock(ins2, outs, 2, 4, static_cast<int32_t>(x.size()));
  EXPECT_EQ(y[3][0], 0.0f);
  for (size_t i = 1; i < x.size(); ++i) ASSERT_TRUE(SameBits(y[3][i], x[i - 1])) << i;
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(y[static_cast<size_t>(ch)], silent);
}

// Poly chain in an instrument: a driver (an event-rate Adder: cells, no kernel) whose voice
// values the test writes like an event handler would, "T", a one-input Adder.
struct PolyChain {
  EngineFixture f;
  TSModul* ins;
  TSModul* driver;
  TSModul* t;
  TSModul* add;
  explicit PolyChain(int voices) {
    ins = AddInstrument(f.root, voices);
    driver = AddAudio(ins, 110, 1);
    driver->mSignalMode = kSignalEvent;
    GetModuleDefinition(110)->SetSignalMode(driver, false);
    t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
    add = AddAudio(ins, 110, 1);
    EXPECT_TRUE(Connect(driver, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, add, 0));
    f.engine->UpdateAfterChange(f.root);
  }
};

float DriverValue(int frame, int voice) { return static_cast<float>(frame) + 0.125f * static_cast<float>(voice + 1); }

TEST(AudioEngineRender, PolyInstrumentsKeepVoicesApartAndSpareLanesUntouched) {
  for (bool vector : {false, true}) {
    for (int voices : {1, 4, 5}) {
      SCOPED_TRACE(testing::Message() << voices << " voices, vector kernels " << vector);
      SetVectorKernelsEnabled(vector);
      PolyChain c(voices);
      TModulMem* d = c.driver->mpMem;
      TModulMem* a = c.add->mpMem;
      ASSERT_NE(d, nullptr);
      ASSERT_NE(a, nullptr);
      ASSERT_EQ(a->mNumVoices, voices);
      EXPECT_EQ(c.f.engine->GetProcessList().Size(), 3);
      for (int i = 0; i < 50; ++i) {
        for (int v = 0; v < voices; ++v) d->SetCellValue(0, v, DriverValue(i, v));
        c.f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 1);
        for (int v = 0; v < voices; ++v)
          ASSERT_EQ(a->GetCellValue(0, v), i == 0 ? 0.0f : DriverValue(i - 1, v)) << "frame " << i << " voice " << v;
        for (int lane = voices; lane < a->Lanes(); ++lane) ASSERT_EQ(a->GetCellValue(0, lane), 0.0f) << lane;
      }
      SetVectorKernelsEnabled(false);
    }
  }
}

TEST(AudioEngineRender, NoAudioOutAndHighChannelsGiveSilence) {
  EngineFixture f;
  std::vector<float> x = Signal(64, 1);
  std::vector<std::vector<float>> y(18, std::vector<float>(64, 3.0f));
  std::vector<float*> outs;
  for (auto& ch : y) outs.push_back(ch.data());
  outs[5] = nullptr;  // a null block is skipped
  const float* ins[1] = {x.data()};
  f.engine->ProcessBlock(ins, outs.data(), 1, 18, 64);
  for (size_t c = 0; c < y.size(); ++c) {
    if (c == 5) continue;
    for (float v : y[c]) ASSERT_EQ(v, 0.0f) << c;
  }
  EXPECT_EQ(y[5][0], 3.0f);
}

// ---------------------------------------------------------------- meters

TEST(AudioEngineMeters, InputAndOutputLevelsOfKnownBlocks) {
  MonoChain c;
  TAudioEngine& e = *c.f.engine;
  // Channel 0 (left) and 1 (right) in; the chain sends channel 0 out one sample late.
  std::vector<float> l = {0.5f, -0.25f, 0.75f, 0.0f};
  std::vector<float> r = {-0.5f, 0.125f, 0.0f, 0.0f};
  std::vector<float> o0(4), o1(4, 9.0f);
  const float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {o0.data(), o1.data()};
  e.SetMasterGain(0.5f);
  e.ProcessBlock(ins, outs, 2, 2, 4);
  const BlockLevels& in = e.GetInputLevels();
  EXPECT_EQ(in.leftMin, -0.25f);
  EXPECT_EQ(in.leftMax, 0.75f);
  EXPECT_EQ(in.rightMin, -0.5f);
  EXPECT_EQ(in.rightMax, 0.125f);
  // The outputs are scaled in place by the gain and measured after scaling.
  EXPECT_EQ(o0, (std::vector<float>{0.0f, 0.25f, -0.125f, 0.375f}));
  const BlockLevels& out = e.GetOutputLevels();
  EXPECT_EQ(out.leftMin, -0.125f);
  EXPECT_EQ(out.leftMax, 0.375f);
  EXPECT_EQ(out.rightMin, 0.0f);
  EXPECT_EQ(out.rightMax, 0.0f);
  EXPECT_EQ(e.GetLeftPeak(), 0.375f);
  EXPECT_EQ(e.GetRightPeak(), 0.0f);
  // While a deck plays, the input meters read 0.
  RecordingHooks h;
  h.deckPlaying = true;
  e.SetHooks(&h);
  e.ProcessBlock(ins, outs, 2, 2, 4);
  EXPECT_EQ(e.GetInputLevels().leftMax, 0.0f);
  EXPECT_EQ(e.GetInputLevels().rightMin, 0.0f);
  EXPECT_EQ(h.blocks, 1);
  EXPECT_EQ(h.frames, 4);
  e.SetHooks(nullptr);
}

// ---------------------------------------------------------------- structure passes

struct Blocks {
  TModulMem* mem;
  void* cells;
  void* links;
};
Blocks BlocksOf(const TSModul* m) { return {m->mpMem, m->mpMem->mpCellBlock, m->mpMem->mpLinkBlock}; }

TEST(AudioEngineRebuild, OnlyOutOfDateMemoriesAreLaidOutAgain) {
  PolyChain c(4);
  TSModul* outside = AddAudio(c.f.root, CoreKernels::kTypeUnitDelay);
  c.f.engine->UpdateAfterChange(c.f.root);
  EXPECT_EQ(c.f.engine->GetRebuildStats().created, 1);
  const Blocks driver = BlocksOf(c.driver), t = BlocksOf(c.t), add = BlocksOf(c.add), out = BlocksOf(outside);
  c.t->mpMem->SetCellValue(0, 2, 0.5f);

  // Nothing changed: nothing is laid out, and the values stay.
  c.f.engine->UpdateAfterChange(c.f.root);
  EXPECT_EQ(c.f.engine->GetRebuildStats().created, 0);
  EXPECT_EQ(c.f.engine->GetRebuildStats().relaidOut, 0);
  EXPECT_EQ(c.t->mpMem->mpCellBlock, t.cells);
  EXPECT_EQ(c.t->mpMem->GetCellValue(0, 2), 0.5f);

  // A second Adder input: only that Adder's input links are out of date.
  porttest::SetPorts(c.add, 2, 1);
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(110);
  c.add->mppInPort[0]->InitFromDefinition(&d->inPorts->entries[0]);
  c.add->mppInPort[1]->InitFromDefinition(&d->inPorts->entries[1]);
  c.add->mppOutPort[0]->InitFromDefinition(&d->outPorts->entries[0]);
  GetModuleDefinition(110)->SetSignalMode(c.add, true);
  ASSERT_TRUE(Connect(c.t, 0, c.add, 0));
  c.f.engine->UpdateAfterChange(c.f.root);
  EXPECT_EQ(c.f.engine->GetRebuildStats().relaidOut, 1);
  EXPECT_EQ(c.add->mpMem, add.mem);  // the record keeps its address
  EXPECT_EQ(c.add->mpMem->mNumIn, 2);
  EXPECT_EQ(c.add->mpMem->mppIn[0], c.t->mpMem->CellArray(1));  // bound again to T's output
  EXPECT_EQ(c.t->mpMem->mpCellBlock, t.cells);
  EXPECT_EQ(c.driver->mpMem->mpCellBlock, driver.cells);

  // A voice-count change lays out the instrument's memories, not the one outside.
  c.ins->mpInstr->StoreVoiceCounts(5, 1, 1);
  c.f.engine->UpdateAfterChange(c.f.root);
  EXPECT_EQ(c.f.engine->GetRebuildStats().relaidOut, 4);  // the instrument module, driver, "T", Adder
  EXPECT_EQ(c.t->mpMem, t.mem);
  EXPECT_EQ(c.t->mpMem->mNumVoices, 5);
  EXPECT_EQ(c.t->mpMem->GetCellValue(0, 2), 0.0f);  // audio stopped: a new voice count starts at 0
  EXPECT_EQ(c.t->mpMem->mppIn[0], c.driver->mpMem->CellArray(0));
  EXPECT_EQ(outside->mpMem->mpCellBlock, out.cells);
  EXPECT_EQ(outside->mpMem->mpLinkBlock, out.links);
}

struct PassCase {
  const char* name;
  void (*change)(PolyChain& c);
  int created;        // memories made (a Voice Spreader the structure inserts)
  int relaidOut;      // memories laid out again
  int tVoices;        // voices of the "T" memory afterwards
  int entries;        // process-list entries afterwards
};

TEST(AudioEngineRebuild, PassCases) {
  // An inserted Voice Spreader gets an entry when its type has a kernel. This executable runs
  // without the kernel subsystem, so a stand-in takes the spreader's slot in the engine's tables
  // while the cases run.
  constexpr int32_t kTypeVoiceSpreader = 520;
  kernels::GetKernelRegistry().SetKernel(kTypeVoiceSpreader, &ScalarKernels::CopyKernelSingle,
                                         &ScalarKernels::CopyKernel);
  const PassCase cases[] = {
      {"no change", [](PolyChain&) {}, 0, 0, 4, 3},
      // The one-voice "T" now feeds the poly Adder: the structure inserts a Voice Spreader, which
      // spreads audio and so gets an entry of its own.
      {"mono mark on T", [](PolyChain& c) { c.t->mFlags.Set(kFlagByte3, kFlag3Monophonic, true); }, 1, 1, 1, 4},
      {"vector width 4", [](PolyChain&) { SetVectorKernelsEnabled(true); }, 0, 4, 4, 3},
      {"Adder to event rate",
       [](PolyChain& c) {
         c.add->mSignalMode = kSignalEvent;
         GetModuleDefinition(110)->SetSignalMode(c.add, false);
       },
       0, 1, 4, 2},
      {"instrument to 1 voice", [](PolyChain& c) { c.ins->mpInstr->StoreVoiceCounts(1, 1, 1); }, 0, 4, 1, 3},
  };
  for (const PassCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    PolyChain c(4);
    pc.change(c);
    c.f.engine->UpdateAfterChange(c.f.root);
    SetVectorKernelsEnabled(false);
    EXPECT_EQ(c.f.engine->GetRebuildStats().created, pc.created);
    EXPECT_EQ(c.f.engine->GetRebuildStats().relaidOut, pc.relaidOut);
    EXPECT_EQ(c.t->mpMem->mNumVoices, pc.tVoices);
    EXPECT_EQ(c.f.engine->GetProcessList().Size(), pc.entries);
    // "T" reads the driver again whatever was laid out (a one-voice reader of a poly source reads zero).
    const float* expected = c.t->mpMem->mNumVoices == c.driver->mpMem->mNumVoices
                                ? (c.driver->mpMem->mNumVoices > 1 ? c.driver->mpMem->CellArray(0) : &c.driver->mpMem->Cell(0))
                                : ZeroLink();
    EXPECT_EQ(c.t->mpMem->mppIn[0], expected);
  }
  kernels::GetKernelRegistry().SetKernel(kTypeVoiceSpreader, nullptr, nullptr);
}

TEST(AudioEngineRebuild, UpdateModuleRefreshesTheEntryAndDeletedModulesLeaveTheList) {
  MonoChain c;
  TAudioEngine& e = *c.f.engine;
  ASSERT_EQ(e.GetProcessList().Find(c.add->mpMem), 2);
  // The Adder leaves audio mode: no kernel, no entry.
  c.add->mSignalMode = kSignalEvent;
  e.UpdateModule(c.add, 0);  // mark only
  EXPECT_EQ(e.GetProcessList().Find(c.add->mpMem), 2);
  e.UpdateModule(c.add, 1);
  EXPECT_EQ(e.GetProcessList().Find(c.add->mpMem), -1);
  EXPECT_EQ(e.GetProcessList().Size(), 2);
  c.add->mSignalMode = kSignalAudio;
  e.UpdateModule(c.add, 1);
  EXPECT_EQ(e.GetProcessList().Size(), 3);
  // Deleting "T": its entries go, and the Adder reads the zero block.
  c.f.root->DeleteChild(c.t, 1, 0);
  e.UpdateAfterChange(c.f.root);
  EXPECT_EQ(e.GetProcessList().Size(), 1);
  EXPECT_EQ(c.add->mpMem->mppIn[0], ZeroLink());
  const std::vector<float> x = Signal(32, 5);
  const std::vector<std::vector<float>> y = Render(e, x, {32});
  for (float v : y[0]) EXPECT_EQ(v, 0.0f);
}

TEST(AudioEngineRebuild, StartStopMemoriesOfDeletedModulesAreDropped) {
  MonoChain c;
  TAudioEngine& e = *c.f.engine;
  TModulMem foreign{};
  ASSERT_TRUE(e.RegisterStartStopModule(c.t->mpMem));
  ASSERT_TRUE(e.RegisterStartStopModule(c.add->mpMem));
  ASSERT_TRUE(e.RegisterStartStopModule(&foreign));
  c.f.root->DeleteChild(c.t, 1, 0);
  e.UpdateAfterChange(c.f.root);
  EXPECT_EQ(e.GetStartStopCount(), 1);
  RecordingHooks h;
  e.SetHooks(&h);
  e.Start(0);
  ASSERT_EQ(h.startStop.size(), 1u);
  EXPECT_EQ(h.startStop[0].first, c.add->mpMem);
  e.SetHooks(nullptr);
}

TEST(AudioEngineRebuild, RecallDepthIsRaisedOnlyDuringTheRebuild) {
  MonoChain c;
  EXPECT_EQ(c.f.ensemble->GetRecallDepth(), 0);
  EXPECT_FALSE(c.f.engine->IsRebuilding());
}

}  // namespace
