// Tests of the OSC connections: address table and map, delivery to listening modules, realtime
// messages, parse errors and a delivery loop through "OSC Receive" modules.
#include "structure/OscConnections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/EnsembleServices.h"

namespace {

// Fake modules are plain records behind TSModul pointers.
struct Mod {
  // The dispatch delivers by this number: the tests below use 9 for an instrument and 14 for an
  // "OSC Receive" module, and the default 1 acts as a panel control.
  int32_t type = 1;
  bool osc = true;
  int32_t outputs = 0;
};
// Undoes the cast of M. The fakes work because the dispatch hands module pointers to the services
// without reading a TSModul through them.
Mod* D(TSModul* m) { return reinterpret_cast<Mod*>(m); }
TSModul* M(Mod* m) { return reinterpret_cast<TSModul*>(m); }

class Engine : public IAudioEngine {
 public:
  void SetSongPosition(double c) override { calls.push_back("pos " + std::to_string(static_cast<int>(c))); }
  void Start(int32_t c) override { calls.push_back("start " + std::to_string(c)); }
  void Stop() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};

class Services : public IOscServices {
 public:
  bool IsOscEnabled(TSModul* m) override { return D(m)->osc; }
  int32_t GetType(TSModul* m) override { return D(m)->type; }
  int32_t GetOutputCount(TSModul* m) override { return D(m)->outputs; }
  void SetReceiveOutput(TSModul* m, int32_t k, float v) override {
    // The value is cut to an integer, so 4.0 is recorded as "out 0 4" and the expected strings
    // stay exact.
    calls.push_back("out " + std::to_string(k) + " " + std::to_string(static_cast<int>(v)));
    // Runs after the call is recorded, so outputs caused by a nested dispatch appear behind the
    // one that caused them.
    if (onOutput) onOutput(m, k, v);
  }
  void SetPosition(TSModul*, float v) override { calls.push_back("pos " + std::to_string(static_cast<int>(v))); }
  void FeedInstrumentMidi(TSModul*, int32_t a, int32_t b, float v) override {
    // The value keeps its six decimals here, so that a limited value shows: 1 reads "1.000000".
    calls.push_back("midi " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(v));
  }
  IAudioEngine* GetEngine() override { return withEngine ? &engine : nullptr; }
  bool IsAudioRunning() override { return audio; }
  // Replaces the default, which would tick the engine; the tick is recorded among the services'
  // calls and not among the engine's.
  void ExternalClockTick(IAudioEngine&) override { calls.push_back("tick"); }
  int32_t GetSyncState() override { return state; }
  void SetClockReceived() override { calls.push_back("clock received"); }
  void RefreshProperties() override { ++refreshes; }
  void UpdateToolbox() override { ++toolbox; }

  Engine engine;
  bool withEngine = true, audio = false;
  int32_t state = 0, refreshes = 0, toolbox = 0;
  std::vector<std::string> calls;
  std::function<void(TSModul*, int32_t, float)> onOutput;
};

// A message with big-endian arguments ("i" integers, "f" floats, in tag order).
struct Message {
  // The tags and the values are independent: argCount comes from the values, so a test can build a
  // message whose count disagrees with its tags. A value without an "i" tag is stored as float
  // bits.
  Message(const std::string& address, const std::string& tags, const std::vector<float>& values)
      : addressText(address), tagText(tags) {
    view.address = addressText;
    view.typeTags = tagText;
    for (size_t i = 0; i < values.size(); ++i) {
      uint32_t bits;
      // The value goes through int32_t first, because converting a negative float straight to an
      // unsigned type is undefined. -3 becomes 0xFFFFFFFD.
      if (i < tags.size() && tags[i] == 'i') bits = static_cast<uint32_t>(static_cast<int32_t>(values[i]));
      else std::memcpy(&bits, &values[i], 4);
      // Highest byte first: 1.0f has the bits 0x3F800000 and is stored as 3F 80 00 00.
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(bits >> s));
    }
    view.argCount = static_cast<int32_t>(values.size());
    Point();
  }
  // Must run after the bytes are complete, since a growing vector may move its storage and leave
  // the old pointers dangling.
  void Point() {
    view.data = bytes.data();
    view.dataEnd = bytes.data() + bytes.size();
  }
  // A copy's view would still lead into the strings and bytes of its source. Arrays of messages
  // work nevertheless, because C++17 constructs the temporaries in place.
  Message(const Message&) = delete;
  std::string addressText, tagText;  // the view leads into them
  std::vector<uint8_t> bytes;
  OscMessageView view;
};

class OscTest : public ::testing::Test {
 protected:
  // The declaration order matters: the sink exists before the scope object that takes its address,
  // and the services before the connections that hold a reference to them. Destruction runs the
  // other way round.
  platform::RecordingMessageBoxSink sink_;
  platform::ScopedMessageBoxSink scoped_{&sink_};
  Services services_;
  TOscConnections osc_{services_};
};

TEST_F(OscTest, UnknownAddressesBecomeConnections) {
  Message m("/fader", "ff", {1, 2});
  EXPECT_EQ(osc_.DispatchOsc(m.view), 0);
  // The dispatch runs on the audio thread: the connection is made by the GUI thread's work.
  EXPECT_EQ(osc_.FindConnection("/fader"), nullptr);
  EXPECT_EQ(osc_.DispatchOsc(m.view), 0);  // asked once
  osc_.RunPendingGuiWork();
  EXPECT_EQ(osc_.GetConnectionCount(), 1);
  // The work above may have refreshed already; from zero, the checks below count what the later
  // dispatches cause.
  services_.refreshes = 0;
  TOscConnection* c = osc_.FindConnection("/fader");
  ASSERT_NE(c, nullptr);
  // The arity of a connection made for an unknown address is the argument count of the message
  // that asked for it, here two floats.
  EXPECT_EQ(c->GetArity(), 2);
  EXPECT_EQ(osc_.DispatchOsc(m.view), 0);
  EXPECT_EQ(osc_.GetConnectionCount(), 1);
  Message none("/empty", "", {});
  osc_.DispatchOsc(none.view);
  EXPECT_EQ(osc_.FindConnection("/empty"), nullptr);
  EXPECT_EQ(services_.refreshes, 0);  // not from the dispatch
  osc_.RunPendingGuiWork();
  // The request is a flag and not a counter, so the dispatches since the last run lead to a single
  // refresh.
  EXPECT_EQ(services_.refreshes, 1);
}

TEST_F(OscTest, DeliveryByModuleKindAndArity) {
  Mod knob, off, instr, receive;
  off.osc = false;
  instr.type = 9;
  receive.type = 14;
  receive.outputs = 3;
  osc_.AddOscAddress(1, "/one");
  osc_.AddOscAddress(2, "/two");
  osc_.AddOscAddress(3, "/three");
  TOscConnection* one = osc_.FindConnection("/one");
  ASSERT_TRUE(one->AddModule(M(&knob)));
  EXPECT_FALSE(one->AddModule(M(&knob)));
  one->AddModule(M(&off));
  osc_.FindConnection("/two")->AddModule(M(&receive));
  osc_.FindConnection("/two")->AddModule(M(&knob));  // two values: a panel control ignores them
  osc_.FindConnection("/three")->AddModule(M(&instr));
  osc_.FindConnection("/three")->AddModule(M(&knob));
  // The switched-off module on "/one" adds no second "pos". On "/three" the knob ignores three
  // values, and the instrument gets kind 1, number 60 and the value 2 limited to 1. A NaN as the
  // number suppresses the event.
  struct Case { Message m; std::vector<std::string> calls; } cases[] = {
      {Message("/one", "f", {7}), {"pos 7"}},
      {Message("/one", "i", {-3}), {"pos -3"}},
      {Message("/two", "fi", {4, 5}), {"out 0 4", "out 1 5"}},
      {Message("/three", "iif", {1, 60, 2}), {"midi 1 60 1.000000"}},
      {Message("/three", "iff", {1, std::numeric_limits<float>::quiet_NaN(), 0.5f}), {}},
  };
  for (Case& c : cases) {
    services_.calls.clear();
    c.m.Point();
    EXPECT_EQ(osc_.DispatchOsc(c.m.view), 0);
    EXPECT_EQ(services_.calls, c.calls) << c.m.view.address;
  }
  std::vector<TOscConnection*> of;
  osc_.CollectOscConnections(M(&knob), of);
  // Listing does not depend on arity: the knob counts for "/two" and "/three" too, although it
  // ignores their messages.
  EXPECT_EQ(of.size(), 3u);
  one->RemoveModule(M(&knob));
  EXPECT_FALSE(one->ContainsModule(M(&knob)));
  // The switched-off module stays listed; its flag matters at delivery, not in the list.
  EXPECT_EQ(one->GetModuleCount(), 1);
}

TEST_F(OscTest, ParseErrors) {
  Mod knob;
  osc_.AddOscAddress(1, "/s");
  osc_.FindConnection("/s")->AddModule(M(&knob));
  Message text("/s", "s", {1});
  EXPECT_THROW(osc_.DispatchOsc(text.view), OSC::TParseError);
  Message shortData("/s", "f", {1});
  // Leaves three of the four bytes that an "f" argument needs.
  shortData.view.dataEnd -= 1;
  EXPECT_THROW(osc_.DispatchOsc(shortData.view), OSC::TParseError);
  Message noTags("/s", "", {1});  // the count claims an argument the tags do not have
  EXPECT_THROW(osc_.DispatchOsc(noTags.view), OSC::TParseError);
  // EXPECT_THROW checks the type alone, so the message is thrown once more to read its text.
  try {
    osc_.DispatchOsc(text.view);
  } catch (const OSC::TParseError& e) {
    EXPECT_STREQ(e.what(), "OSC: parse error");
  }
}

TEST_F(OscTest, ALoopThroughReceiveModulesEnds) {
  Mod a, b;
  a.type = b.type = 14;
  a.outputs = b.outputs = 1;
  osc_.AddOscAddress(1, "/a");
  osc_.AddOscAddress(1, "/b");
  osc_.FindConnection("/a")->AddModule(M(&a));
  osc_.FindConnection("/b")->AddModule(M(&b));
  // Each output's destination sends to the other address at once: a -> b -> a -> ...
  Message toA("/a", "f", {1}), toB("/b", "f", {2});
  // The nested dispatch runs while the outer delivery is still in progress, which is what makes
  // this a loop.
  services_.onOutput = [&](TSModul* m, int32_t, float) { osc_.DispatchOsc(m == M(&a) ? toB.view : toA.view); };
  osc_.DispatchOsc(toA.view);
  // "/a" gives "out 0 1", whose output sends to "/b" and gives "out 0 2"; the message back to "/a"
  // arrives during that address's own delivery and gives nothing.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"out 0 1", "out 0 2"}));
  services_.calls.clear();
  osc_.DispatchOsc(toA.view);  // the guard was left clean
  EXPECT_EQ(services_.calls.size(), 2u);
}

TEST_F(OscTest, RealtimeMessages) {
  // Code 250 rewinds before it starts, while 251 starts without a position. In state 4, code 248
  // ticks only with audio running but reports the clock either way; state 2 ignores it. Infinity
  // is no usable code and has no effect.
  struct Case { int state; float code; bool engine, audio; std::vector<std::string> engineCalls, calls; int toolbox; } cases[] = {
      {2, 250, true, false, {"pos 0", "start 1"}, {}, 1},
      {0, 250, true, false, {}, {}, 0},
      {4, 251, true, false, {"start 1"}, {}, 1},
      {2, 252, true, false, {"stop"}, {}, 1},
      {4, 248, true, true, {}, {"tick", "clock received"}, 0},
      {4, 248, true, false, {}, {"clock received"}, 0},
      {2, 248, true, true, {}, {}, 0},
      {2, 250, false, false, {}, {}, 0},
      {2, std::numeric_limits<float>::infinity(), true, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    services_.engine.calls.clear();
    services_.calls.clear();
    services_.toolbox = 0;
    services_.state = c.state;
    services_.withEngine = c.engine;
    services_.audio = c.audio;
    Message m("/__REALTIME", "f", {c.code});
    // The result is 1 even when the state, a missing engine or the code leaves nothing to do.
    EXPECT_EQ(osc_.DispatchOsc(m.view), 1);
    // The toolbox update waits for the GUI thread's work, so it is counted after this call.
    osc_.RunPendingGuiWork();
    EXPECT_EQ(services_.engine.calls, c.engineCalls) << c.code << " in " << c.state;
    EXPECT_EQ(services_.calls, c.calls) << c.code << " in " << c.state;
    EXPECT_EQ(services_.toolbox, c.toolbox);
  }
  Message bare("/__REALTIME", "", {});
  EXPECT_EQ(osc_.DispatchOsc(bare.view), 1);
  // The GUI work ran after every message of the loop, so a connection requested by one of them
  // would exist by now.
  EXPECT_EQ(osc_.FindConnection("/__REALTIME"), nullptr);
}

TEST_F(OscTest, AFullTableIsReportedOnceOnTheGuiThread) {
  for (int i = 0; i < TOscConnections::kMaxConnections; ++i)
    ASSERT_NE(osc_.CreateOscConnection(1, TStr(("/c" + std::to_string(i)).c_str())), nullptr);
  // The messages come from another thread, as in use; joining it before the checks keeps the sink
  // free of races.
  std::thread network([&] {
    for (int i = 0; i < 5; ++i) {
      Message m("/new" + std::to_string(i), "f", {1});
      osc_.DispatchOsc(m.view);
    }
  });
  network.join();
  EXPECT_TRUE(sink_.shown.empty());
  osc_.RunPendingGuiWork();
  osc_.AddOscAddress(1, "/more");
  osc_.RunPendingGuiWork();
  // Both the five unknown addresses and "/more" meet the full table, yet one message box results
  // from the two runs.
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_EQ(sink_.shown[0].text, "Too many OSC connections (max. 64)");
  EXPECT_EQ(osc_.FindConnection("/new0"), nullptr);
}

TEST_F(OscTest, ConnectionsHoldEightModulesAndMapTheirAddresses) {
  TOscConnection c(1, "/x");
  Mod mods[9];
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(c.AddModule(M(&mods[i])));
  EXPECT_FALSE(c.AddModule(M(&mods[8])));
  EXPECT_EQ(c.GetModuleCount(), 8);
  for (int i = 0; i < 60; ++i) osc_.AddOscAddress(1, TStr(("/m" + std::to_string(i)).c_str()));
  EXPECT_EQ(osc_.GetMappedCount(), 60u);
}

TEST_F(OscTest, NetworkAndGuiThreadsShareTheMap) {
  Mod knob;
  std::thread network([&] {
    for (int i = 0; i < 200; ++i) {
      Message m("/n" + std::to_string(i % 40), "f", {1});
      osc_.DispatchOsc(m.view);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // 20 addresses here and 40 from the other thread make 60, which stays below the table's 64
    // places, so a full table cannot disturb the count.
    osc_.AddOscAddress(1, TStr(("/g" + std::to_string(i % 20)).c_str()));
    std::vector<TOscConnection*> out;
    osc_.CollectOscConnections(M(&knob), out);
    osc_.RunPendingGuiWork();
  }
  network.join();
  // The pending list holds 16 addresses at a time: the addresses still unmapped are asked
  // again by their next messages.
  for (int round = 0; round < 4; ++round) {
    // With 16 places per round, even 40 unmapped addresses are done after three rounds (16, 32,
    // 40); the fourth is a reserve.
    for (int i = 0; i < 40; ++i) {
      Message m("/n" + std::to_string(i), "f", {1});
      osc_.DispatchOsc(m.view);
    }
    osc_.RunPendingGuiWork();
  }
  EXPECT_EQ(osc_.GetMappedCount(), 60u);
}

}  // namespace
