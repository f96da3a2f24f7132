// Tests of the block MIDI input: frame order, carry-over, the full queue, and the dispatch at the
// right frame to the instruments of the channel through a real engine.
#include "engine/MidiInput.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/EngineTestSupport.h"

namespace {

using Added = BlockMidiQueue::AddResult;

// (frame, data1) of every queued event, in queue order.
std::vector<std::pair<int32_t, int32_t>> Contents(const BlockMidiQueue& q) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < q.GetCount(); ++i) out.emplace_back(q.GetEvent(i).frame, q.GetEvent(i).data1);
  return out;
}

TEST(BlockMidiQueue, KeepsFrameOrderAndAddOrderWithinAFrame) {
  BlockMidiQueue q;
  // data1 tags the event; frames arrive out of order, -3 counts as 0.
  const std::pair<int32_t, int32_t> adds[] = {{10, 1}, {3, 2}, {10, 3}, {-3, 4}, {3, 5}, {70, 6}};
  for (auto [frame, tag] : adds) EXPECT_EQ(q.Add(frame, 0, 0x90, static_cast<uint8_t>(tag), 100), Added::kAdded);
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {3, 2}, {3, 5}, {10, 1}, {10, 3}, {70, 6}}));

  q.BeginBlock();
  std::vector<std::pair<int32_t, int32_t>> taken;  // (asked frame, tag)
  for (int32_t i = 0; i < 64; ++i)
    while (const BlockMidiEvent* e = q.TakeDue(i)) taken.emplace_back(i, e->data1);
  EXPECT_EQ(taken, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {3, 2}, {3, 5}, {10, 1}, {10, 3}}));
  q.EndBlock(64);
  // The event beyond the block keeps its time: 70 - 64.
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int32_t, int32_t>>{{6, 6}}));
}

TEST(BlockMidiQueue, EventsOfFramesNotProcessedAreDueAtTheNextBlockStart) {
  BlockMidiQueue q;
  q.Add(10, 0, 0x90, 1, 1);
  q.Add(100, 0, 0x90, 2, 1);
  q.BeginBlock();  // a block whose frames were not run (nothing taken)
  q.EndBlock(64);
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {36, 2}}));
}

TEST(BlockMidiQueue, RefusesDataBytesAndReportsTheFullQueue) {
  BlockMidiQueue q;
  EXPECT_EQ(q.Add(0, 0, 0x45, 60, 100), Added::kNotAStatus);
  EXPECT_EQ(q.GetCount(), 0);
  for (int32_t i = 0; i < BlockMidiQueue::kCapacity; ++i) ASSERT_EQ(q.Add(i, 0, 0x90, 60, 100), Added::kAdded);
  EXPECT_EQ(q.Add(0, 0, 0x80, 61, 0), Added::kFull);
  EXPECT_EQ(q.Add(5000, 0, 0x80, 62, 0), Added::kFull);
  EXPECT_EQ(q.GetCount(), BlockMidiQueue::kCapacity);
  EXPECT_EQ(q.GetRefusedCount(), 2u);
  // Nothing was overwritten: the last event is still the last one added.
  EXPECT_EQ(q.GetEvent(BlockMidiQueue::kCapacity - 1).frame, BlockMidiQueue::kCapacity - 1);
  EXPECT_EQ(q.GetEvent(BlockMidiQueue::kCapacity - 1).data1, 60);
  // A block that takes events makes room again.
  q.BeginBlock();
  for (int32_t i = 0; i < 256; ++i)
    while (q.TakeDue(i) != nullptr) {}
  q.EndBlock(256);
  EXPECT_EQ(q.GetCount(), BlockMidiQueue::kCapacity - 256);
  EXPECT_EQ(q.Add(0, 0, 0x80, 61, 0), Added::kAdded);
  // Behind the kept event that is now due at frame 0 (added at 256).
  EXPECT_EQ(q.GetEvent(0).data1, 60);
  EXPECT_EQ(q.GetEvent(1).data1, 61);
}

// What the note sources of the instruments saw: who, on/off, note, sample index of the engine.
struct Seen {
  std::string what;
  int32_t note;
  uint64_t sample;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> gSeen;
TAudioEngine* gEngine = nullptr;

struct Tag { const char* name; };
Tag gA{"A on"}, gAOff{"A off"}, gB{"B on"}, gBOff{"B off"};
TModulMem* AsMem(Tag* t) { return reinterpret_cast<TModulMem*>(t); }
void Record(TModulMem* mem, int32_t note, float, int32_t, int32_t) {
  gSeen.push_back({reinterpret_cast<Tag*>(mem)->name, note, gEngine->GetRunningCounter()});
}

// Hooks after the MIDI input: they see every frame, and the notes of a frame before it.
struct NextHooks : IEngineHooks {
  void BeginBlock(TAudioEngine&, int32_t frames) override { calls.push_back("begin " + std::to_string(frames)); }
  int32_t Frame(TAudioEngine& e, int32_t frame) override {
    ++frames;
    if (!gSeen.empty() && gSeen.back().sample == e.GetRunningCounter())
      calls.push_back("frame " + std::to_string(frame) + " after " + gSeen.back().what);
    return frame + 1;
  }
  void EndBlock(TAudioEngine&, float* const*, int32_t, int32_t frames) override {
    calls.push_back("end " + std::to_string(frames));
  }
  void TempoChanged(float) override { calls.push_back("tempo"); }
  int32_t frames = 0;
  std::vector<std::string> calls;
};

class EngineMidiInputTest : public ::testing::Test {
 protected:
  EngineMidiInputTest() {
    gEngine = f_.engine;
    gSeen.clear();
    a_ = enginetest::AddInstrument(f_.root, 4)->mpInstr;  // channel 1 (index 0)
    b_ = enginetest::AddInstrument(f_.root, 4)->mpInstr;
    b_->SetReceiveChannel(4);                            // index 3
    a_->AddSource(TInstr::kNoteOnSources, AsMem(&gA), Record);
    a_->AddSource(TInstr::kNoteOffSources, AsMem(&gAOff), Record);
    b_->AddSource(TInstr::kNoteOnSources, AsMem(&gB), Record);
    b_->AddSource(TInstr::kNoteOffSources, AsMem(&gBOff), Record);
    f_.engine->SetHooks(&midi_);
  }
  ~EngineMidiInputTest() override { f_.engine->SetHooks(nullptr); }
  void Block(int32_t frames) {
    float l[256], r[256];
    float* out[2] = {l, r};
    f_.engine->ProcessBlock(nullptr, out, 0, 2, frames);
  }

  enginetest::EngineFixture f_;
  EngineMidiInput midi_;
  TInstr* a_ = nullptr;
  TInstr* b_ = nullptr;
};

TEST_F(EngineMidiInputTest, NotesReachTheInstrumentsOfTheirChannelAtTheirFrame) {
  const uint64_t start = f_.engine->GetRunningCounter();
  midi_.Add(5, 0, 0x90, 60, 100);   // channel 1
  midi_.Add(20, 0, 0x93, 64, 90);   // channel 4
  midi_.Add(30, 0, 0x96, 67, 90);   // channel 7: nobody listens
  midi_.Add(40, 0, 0x80, 60, 0);    // note off, channel 1
  midi_.Add(63, 0, 0x93, 64, 0);    // note on with velocity 0 ends B's note at the last frame
  Block(64);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"A on", 60, start + 5}, {"B on", 64, start + 20},
                                      {"A off", 60, start + 40}, {"B off", 64, start + 63}}));
  EXPECT_EQ(midi_.GetQueue().GetCount(), 0);
}

TEST_F(EngineMidiInputTest, AnEventBeyondTheBlockPlaysInTheNextAtItsTime) {
  const uint64_t start = f_.engine->GetRunningCounter();
  midi_.Add(100, 0, 0x90, 62, 100);
  Block(64);
  EXPECT_TRUE(gSeen.empty());
  EXPECT_EQ(midi_.GetQueue().GetCount(), 1);
  midi_.Add(10, 0, 0x90, 61, 100);  // the next block's own event comes first
  Block(64);
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"A on", 61, start + 74}, {"A on", 62, start + 100}}));
}

TEST_F(EngineMidiInputTest, MeasuredBlocksCountAsPassedTime) {
  const uint64_t start = f_.engine->GetRunningCounter();
  Block(16);                         // a block seen by the hooks
  midi_.Add(100, 0, 0x90, 60, 100);  // due at 116
  midi_.Add(30, 0, 0x90, 61, 100);   // due at 46, inside the measured block
  f_.engine->SetLoadMeasurement(true);
  Block(64);                         // samples 16..79 without MIDI
  f_.engine->SetLoadMeasurement(false);
  Block(64);                         // samples 80..143
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"A on", 61, start + 80}, {"A on", 60, start + 116}}));
}

TEST_F(EngineMidiInputTest, OtherHooksStillRunAfterTheMidiOfEachFrame) {
  NextHooks next;
  midi_.SetNext(&next);
  midi_.Add(7, 0, 0x90, 60, 100);
  Block(32);
  f_.engine->SetTempo(100.0f);
  EXPECT_EQ(next.frames, 32);
  EXPECT_EQ(next.calls, (std::vector<std::string>{"begin 32", "frame 7 after A on", "end 32", "tempo"}));
}

TEST_F(EngineMidiInputTest, TheHooksBehindRunAtTheFramesTheyAskForAndAtEachNoteFrame) {
  // Asks for frame 12 only; the notes bring the calls of their frames.
  struct Asking : IEngineHooks {
    std::vector<int32_t> frames;
    int32_t Frame(TAudioEngine&, int32_t frame) override {
      frames.push_back(frame);
      return frame < 12 ? 12 : kNoFrameWork;
    }
  } next;
  midi_.SetNext(&next);
  const uint64_t start = f_.engine->GetRunningCounter();
  midi_.Add(7, 0, 0x90, 60, 100);
  midi_.Add(30, 0, 0x80, 60, 0);
  midi_.Add(70, 0, 0x90, 62, 100);  // the next block's frame 6
  Block(64);
  EXPECT_EQ(next.frames, (std::vector<int32_t>{0, 7, 12, 30}));
  next.frames.clear();
  Block(64);
  EXPECT_EQ(next.frames, (std::vector<int32_t>{0, 6, 12}));
  EXPECT_EQ(gSeen, (std::vector<Seen>{{"A on", 60, start + 7}, {"A off", 60, start + 30}, {"A on", 62, start + 70}}));
}

}  // namespace
