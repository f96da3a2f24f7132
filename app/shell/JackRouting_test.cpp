// The audio setup's routing on the JACK server: OK on the JACK device with the first two
// outputs swapped makes the program's first output channel leave on the device's second port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>

#include "app/dialogs/AudioSetupDialog.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/program/EnsemblePlayer.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "engine/EngineTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/JackClient.h"
#include "platform/JackTestServer.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/LMAJackDevice.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace app::test {
namespace {

#if QUORBEL_HAVE_JACK
// A listener with two inputs: the sounding samples counted per input.
class TwoInputs : public platform::IJackCallback {
 public:
  void Process(const platform::JackBlock& block) override {
    for (int c = 0; c < 2 && c < block.numInputs; ++c) {
      int n = 0;
      for (int i = 0; i < block.frames; ++i) n += block.inputs[c][i] != 0.0f;
      sounding[c].fetch_add(n);
    }
  }
  std::atomic<int> sounding[2] = {0, 0};
};

class JackRouting : public DialogTest {};

// The peer's ramp comes in on input 1 and goes to the ensemble's first output channel; the
// listener hears it on out_2 only. The test counts samples, never time.
TEST_F(JackRouting, SwappedOutputsOfTheSetupReachTheSwappedPorts) {
  if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  platform::JackTestServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  ASSERT_TRUE(app::StartProgram());
  VM::XJ::RegisterAudioSetupControlTypes();
  const std::string ens = ::testing::TempDir() + "quorbel-routing-" + std::to_string(::getpid()) + ".ens";
  {
    enginetest::EngineFixture f;
    TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
    TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
    ASSERT_TRUE(enginetest::Connect(ain, 0, aout, 0));
    ASSERT_TRUE(SaveToFile(f.root, VM::QB::FileName(ens)));
  }
  app::DeviceRequest request;
  request.device = VM::XJ::LMAJackDevice::kName;
  std::ostringstream notes;
  ASSERT_EQ(app::ChooseProgramDevice(request, error, notes), 0) << error;
  auto load = [&](TEnsemble& ensemble, std::string& e) {
    return LoadEnsembleFile(&ensemble, VM::QB::FileName(ens)) || (e = "the ensemble does not load", false);
  };
  app::EnsemblePlayer player;
  auto prepare = [&](TEnsemble& ensemble, std::string& e) {
    const auto rate = static_cast<int32_t>(app::GetProgramBridge().GetBridgeEngine().getSampleRate());
    return player.Prepare(ensemble, rate, e, nullptr);
  };
  const bool started = app::StartUpRoot(load, prepare, error);
  std::remove(ens.c_str());
  ASSERT_TRUE(started) << error;

  // The setup: channel 0 to the device's port 2 (item 2 of its menu), channel 1 to port 1;
  // then OK.
  bool shown = false;
  source.setSteps({[&] {
    auto* dialog = openDialog<VM::XJ::AudioSetupDialog>();
    if (dialog == nullptr) return;
    shown = true;
    VM::XJ::AudioRoutingPage& routing = dialog->model().routing;
    if (routing.portItems(0).size() < 3) return;
    routing.choosePort(2);
    routing.portItems(1);
    routing.choosePort(1);
    click(dialog, dialog->form(VM::XJ::AudioSetupDialog::kButtonForm), 1);
  }});
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scopedBoxes(&boxes);
  // The dialog the program's module installs for its audio settings.
  VM::XJ::SetAudioSetupHook(&VM::XJ::ShowAudioSetupDialog);
  app::GetProgramRoot().ShowAudioSetup();
  VM::XJ::SetAudioSetupHook(nullptr);
  ASSERT_TRUE(shown);
  for (const auto& b : boxes.shown) ADD_FAILURE() << "a box: " << b.text;
  VM::XJ::BridgeEngine& engine = app::GetProgramBridge().GetBridgeEngine();
  ASSERT_GE(engine.getOutputDevice(), 0);
  EXPECT_EQ(VM::XJ::IsDevicePrimed(static_cast<uint32_t>(engine.getOutputDevice())), 1) << "OK starts the device";
  ASSERT_EQ(engine.getChannelMap(true, 0), 1);
  ASSERT_EQ(engine.getChannelMap(true, 1), 0);

  // (The device was opened again by OK: the connections are made now.)
  platform::JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  TwoInputs heard;
  platform::JackClient listener;
  platform::JackClientOptions options;
  options.clientName = "listener";
  options.midiInput = false;
  options.numOutputs = 0;
  ASSERT_TRUE(listener.Open(options, &heard, error) && listener.Activate(error)) << error;
  platform::setDebugOutputSink([](std::string_view) {});
  const bool connected =
      platform::WaitFor([&] { return jack_connect(peer.Client(), peer.Port("gen").c_str(), "quorbel:in_1") == 0; }) &&
      platform::WaitFor([&] { return listener.Connect("quorbel:out_1", listener.GetInputPortName(0), error); }) &&
      platform::WaitFor([&] { return listener.Connect("quorbel:out_2", listener.GetInputPortName(1), error); });
  platform::setDebugOutputSink({});
  ASSERT_TRUE(connected) << error;
  const bool reached = platform::WaitFor([&] { return heard.sounding[1].load() >= 48000; });
  const int onFirst = heard.sounding[0].load();
  listener.Close();
  app::StopRootAudio();
  ASSERT_TRUE(reached) << heard.sounding[1].load();
  EXPECT_EQ(onFirst, 0) << "the first port stays silent";
}
#endif

}  // namespace
}  // namespace app::test
