// Tests of the root controller and its audio bridge: the bridge's constant answers, the root
// controller's forwarders without a bridge, the offered rates, and the channel and MIDI port
// glue over a driver layer with loopback MIDI ports and the file device.
#include "control/QuorbelAudioBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "control/ControlTestSupport.h"
#include "control/TQuorbel.h"
#include "structure/TEnsemble.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/MidiRing.h"

namespace {

using VM::XJ::test::DriverLayerFixture;

TEST(QuorbelAudioBridge, ChannelNamesCountsAndRates) {
  control_test::InstalledControl installed;
  QuorbelAudioBridge bridge;
  char name[32] = {};
  ASSERT_TRUE(bridge.getInputChannelName(0, name));
  EXPECT_STREQ(name, "In Channel 1");
  ASSERT_TRUE(bridge.getOutputChannelName(15, name));
  EXPECT_STREQ(name, "Out Channel 16");
  EXPECT_FALSE(bridge.getOutputChannelName(16, name));
  EXPECT_FALSE(bridge.getInputChannelName(-1, name));
  EXPECT_FALSE(bridge.getInputChannelName(0, nullptr));
  EXPECT_EQ(bridge.getNumInputs(), 16);
  EXPECT_EQ(bridge.getNumOutputs(), 16);
  for (float rate : {0.0f, 1.0f, 44100.0f, 192000.0f, -5.0f}) EXPECT_TRUE(bridge.acceptSampleRate(rate)) << rate;
  EXPECT_EQ(bridge.getInstrument(), static_cast<VM::XJ::IInstrument*>(bridge.GetQuorbel()));
  // The constructor made the root controller with its ensemble; rate conversion and clipping on.
  ASSERT_NE(bridge.GetQuorbel(), nullptr);
  EXPECT_TRUE(bridge.GetQuorbel()->HasEnsemble());
  EXPECT_EQ(bridge.GetQuorbel()->GetEnsemble()->GetOwner(), bridge.GetQuorbel());
  EXPECT_TRUE(bridge.GetBridgeEngine().isRateConversionAllowed());
}

TEST(TQuorbel, ForwardersWithoutABridgeDoNothing) {
  control_test::InstalledControl installed;
  TQuorbel root;
  EXPECT_FALSE(root.HasEnsemble());
  EXPECT_FALSE(root.IsAudioRunning());
  EXPECT_EQ(root.GetCpuLoad(), 0.0f);
  EXPECT_FALSE(root.SuspendAudio());
  EXPECT_FALSE(root.ResumeAudio());
  EXPECT_FALSE(root.IsOutputChannelConnected(0));
  EXPECT_FALSE(root.IsInputChannelConnected(0));
  EXPECT_EQ(root.GetMidiInPortName(0), "invalid");
  EXPECT_EQ(root.GetMidiOutPortName(0), "invalid");
  std::map<std::string, int32_t> in, out;
  root.GetEnabledMidiPortNames(in, out);
  EXPECT_TRUE(in.empty() && out.empty());
  VM::XJ::MidiEvent event;
  int32_t next = 7;
  EXPECT_FALSE(root.GetNextMidiEvent(0, &event, &next));
  EXPECT_EQ(next, -1);
  root.SendMidi(MidiEventRecord{});
  root.SetAudioChannelDisabled(true, 0, true);
  root.UpdateMidiOutPorts();
  root.SetDeviceSampleRate(48000);
  root.ShowAudioSetup();
  // A block without an engine is silent.
  float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
  float* outs[2] = {left, right};
  root.ProcessBlock(nullptr, outs, 0, 2, 4);
  EXPECT_EQ(left[3], 0.0f);
  EXPECT_EQ(right[0], 0.0f);
  EXPECT_EQ(root.GetSilentBlocks(), 1u);
}

// Without a bridge the device's arrays reach the engine as they are: a block touches no channel
// past the counts it was given.
TEST(TQuorbel, WithoutABridgeABlockKeepsToTheDevicesChannels) {
  control_test::InstalledControl installed(true);
  TQuorbel root;
  ASSERT_TRUE(root.CreateEnsemble());
  ASSERT_NE(root.GetBlockEngine(), nullptr);
  constexpr int32_t kFrames = 16;
  float untouched[kFrames];
  std::fill(std::begin(untouched), std::end(untouched), 7.0f);
  float left[kFrames] = {}, right[kFrames] = {};
  // Two channels, followed by pointers that a block past its counts would write through.
  float* outs[TQuorbel::kChannels];
  std::fill(std::begin(outs), std::end(outs), +untouched);
  outs[0] = left;
  outs[1] = right;
  float* ins[TQuorbel::kChannels];
  std::fill(std::begin(ins), std::end(ins), +untouched);
  root.ProcessBlock(ins, outs, 0, 2, kFrames);
  for (float v : untouched) EXPECT_EQ(v, 7.0f);
  root.Close();
}

TEST(TQuorbel, SnapMasterDefaultsToTheEnsemblesOwnInstrument) {
  control_test::InstalledControl installed;
  TQuorbel root;
  ASSERT_TRUE(root.CreateEnsemble());
  TSModul* top = root.GetEnsemble()->GetRootModule();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(root.GetSnapMaster(), top->mpInstr);
  TSModul* child = control_test::AddChild(top, kTypeInstrument);
  ASSERT_NE(child, nullptr);
  root.SetSnapMaster(child->mpInstr);
  EXPECT_EQ(root.GetSnapMaster(), child->mpInstr);
  root.SetSnapMaster(nullptr);
  EXPECT_EQ(root.GetSnapMaster(), top->mpInstr);
  root.Close();
  EXPECT_FALSE(root.HasEnsemble());
  EXPECT_EQ(root.GetSnapMaster(), nullptr);
}

TEST(TQuorbel, ASampleRateChangeOffersElevenRatesAndSetsTheEnsemble) {
  control_test::InstalledControl installed;
  TQuorbel root;
  ASSERT_TRUE(root.CreateEnsemble());
  root.OnSampleRateChanged(48000.9f);
  const std::vector<int32_t> expected = {12000, 16000, 24000, 32000, 36000, 48000, 64001, 72001, 96001, 144002, 192003};
  EXPECT_EQ(root.GetRateSettings(), expected);
  EXPECT_EQ(root.GetEnsemble()->GetSampleRate(), 48000);
  root.Close();
}

struct RootWithDevices : DriverLayerFixture {
  void SetUp() override {
    Start(2, false, 40);
    bridge = std::make_unique<QuorbelAudioBridge>();
    ASSERT_TRUE(bridge->initialize(nullptr));
    root = bridge->GetQuorbel();
    ASSERT_EQ(root->GetAudioBridge(), bridge.get());
    // Only the process's first bridge engine holds the MIDI device.
    if (bridge->GetBridgeEngine().getMidiDevice() < 0) GTEST_SKIP() << "another bridge engine holds the MIDI device";
  }
  void TearDown() override {
    if (bridge) root->Close();
    bridge.reset();
    DriverLayerFixture::TearDown();
  }
  control_test::InstalledControl installed;
  std::unique_ptr<QuorbelAudioBridge> bridge;
  TQuorbel* root = nullptr;
};

TEST_F(RootWithDevices, MidiPortNamesOnlyForEnabledPortsAndAtMost32Outputs) {
  VM::XJ::BridgeEngine& engine = bridge->GetBridgeEngine();
  uint32_t on[32] = {};
  on[1] = 1;
  engine.applyMidiSwitches(on, 32, false);
  uint32_t outs[32];
  std::fill(std::begin(outs), std::end(outs), 1u);
  engine.applyMidiSwitches(outs, 32, true);
  EXPECT_EQ(root->GetMidiInPortName(0), "invalid");   // disabled
  EXPECT_NE(root->GetMidiInPortName(1), "invalid");
  EXPECT_EQ(root->GetMidiInPortName(2), "invalid");   // beyond the device's ports
  EXPECT_EQ(root->GetMidiOutPortName(32), "invalid"); // beyond the 32 looked at
  std::map<std::string, int32_t> in, out;
  root->GetEnabledMidiPortNames(in, out);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in.begin()->second, 1);
  EXPECT_EQ(out.size(), 32u);
  // The device has 40 outputs; the ensemble's list takes the first 32 enabled ones.
  root->UpdateMidiOutPorts();
  TEnsemble& ensemble = *root->GetEnsemble();
  ASSERT_EQ(ensemble.GetOutPortCount(), 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(ensemble.GetOutPort(i), i);
  outs[3] = 0;
  engine.applyMidiSwitches(outs, 32, true);
  root->UpdateMidiOutPorts();
  EXPECT_EQ(ensemble.GetOutPortCount(), 31);
  EXPECT_EQ(ensemble.GetOutPort(3), 4);
}

TEST_F(RootWithDevices, ChannelsConnectedOnlyToPortsTheDeviceHas) {
  VM::XJ::BridgeEngine& engine = bridge->GetBridgeEngine();
  // No device yet: nothing is connected.
  EXPECT_FALSE(root->IsOutputChannelConnected(0));
  ASSERT_TRUE(engine.selectDevice(FileId(), false));
  EXPECT_TRUE(root->IsOutputChannelConnected(0));
  EXPECT_TRUE(root->IsOutputChannelConnected(1));
  EXPECT_TRUE(root->IsInputChannelConnected(1));
  EXPECT_FALSE(root->IsOutputChannelConnected(2));   // map entry -1
  int32_t map[3] = {0, 1, 5};                         // the file device has two ports
  engine.setChannelMap(true, map, 3);
  EXPECT_FALSE(root->IsOutputChannelConnected(2));
  EXPECT_TRUE(root->IsOutputChannelConnected(1));
  // The disabled flag reaches the bridge engine.
  root->SetAudioChannelDisabled(true, 1, true);
  EXPECT_TRUE(engine.isChannelDisabled(true, 1));
  root->SetAudioChannelDisabled(true, 1, false);
  EXPECT_FALSE(engine.isChannelDisabled(true, 1));
  // Hold and resume through the root controller.
  EXPECT_TRUE(root->IsAudioRunning());
  EXPECT_TRUE(root->SuspendAudio());
  EXPECT_FALSE(root->IsAudioRunning());
  EXPECT_TRUE(root->ResumeAudio());
}

TEST_F(RootWithDevices, TheEnsemblesMidiOutputReachesTheEnabledPort) {
  VM::XJ::BridgeEngine& engine = bridge->GetBridgeEngine();
  uint32_t ins[32] = {1, 1}, outs[32] = {};
  outs[1] = 1;
  engine.applyMidiSwitches(ins, 32, false);
  engine.applyMidiSwitches(outs, 32, true);
  VM::XJ::LMADevice* midi = VM::XJ::FindDevice(MidiId());
  ASSERT_TRUE(midi != nullptr && midi->GetRing() != nullptr);
  uint64_t read = midi->GetRing()->GetWriteCount();
  for (int32_t port : {0, 1}) {
    MidiEventRecord record;
    record.status = 0x90;
    record.data1 = 60;
    record.data2 = 100;
    record.port = port;
    root->SendMidi(record);
  }
  // Output k loops back to input k; output 0 is not switched on.
  const auto received = VM::XJ::test::DrainRing(*midi->GetRing(), read);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].port, 1u);
  EXPECT_EQ(received[0].data[0], 0x90);
  EXPECT_EQ(received[0].data[1], 60);
}

}  // namespace
