// A panel control's MIDI message reaches every enabled output port of its ensemble through the
// services the program starts with.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/CtrlServices.h"
#include "structure/MidiDispatch.h"
#include "structure/TEnsemble.h"

namespace {

// Captures what the ensemble's MIDI dispatch sends, so the test can compare whole messages. The
// test attaches it as output, opens ports 0 and 3, and expects each panel message once per port in
// that order.
struct Recorder : IMidiOutput {
  std::vector<std::array<int32_t, 4>> sent;  // port, status, data 1, data 2
  void SendMidi(const MidiEventRecord& r) override { sent.push_back({r.port, r.status, r.data1, r.data2}); }
};

TEST(PanelMidiOut, KindsBecomeNoteOnPolyPressureAndControllerOnEveryPort) {
  control_test::InstalledControl installed{true};
  TEnsemble ensemble(nullptr);
  Recorder out;
  ensemble.GetMidiDispatch().SetOutput(&out);
  ensemble.AddOutPort(0);
  ensemble.AddOutPort(3);
  ICtrlServices& services = GetCtrlServices();
  struct Case {
    int32_t kind;
    int32_t status;
  };
  // The status is the kind's base plus channel 2, so kind 1 gives 0x90 + 2 = 0x92.
  for (const Case& c : {Case{1, 0x92}, Case{2, 0xA2}, Case{3, 0xB2}}) {
    out.sent.clear();
    services.SendPanelMidi(&ensemble, c.kind, 2, 7, 100);
    const std::vector<std::array<int32_t, 4>> want = {{0, c.status, 7, 100}, {3, c.status, 7, 100}};
    EXPECT_EQ(out.sent, want) << c.kind;
  }
  out.sent.clear();
  // An unknown kind and a null ensemble both send nothing.
  services.SendPanelMidi(&ensemble, 4, 2, 7, 100);
  services.SendPanelMidi(nullptr, 3, 2, 7, 100);
  EXPECT_TRUE(out.sent.empty());
  // The recorder is declared after the ensemble and so destroyed first; detaching it leaves no
  // dangling output.
  ensemble.GetMidiDispatch().SetOutput(nullptr);
}

}  // namespace
