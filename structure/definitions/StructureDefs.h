// Definitions of the structure holders, terminals, voice converters and OSC modules.
#pragma once

#include "structure/definitions/ModuleDefinitionTemplates.h"

namespace MODDEFS {

class MacroDefDef : public StructFatherDef<4> {};
class InstrumentDef : public StructFatherDef<9> {};
class ToVoiceDef : public ToAndFromVoice<450> {};
class FromVoiceDef : public ToAndFromVoice<451> {};

// Sets a terminal's mode marks from a port state: 0 mono; 1 none; 2 mono and event; 3 event.
void SetModeMarksFromState(TSModul* module, int32_t state);

// The In terminal hands the state of its output to the enclosing structure's input.
class InTerminalDef : public OneOutPort<5> {
 public:
  bool SetSignalMode(TSModul* module, bool toAudio) override;
};

// The Out terminal hands the state of its input to the enclosing structure's output.
class OutTerminalDef : public OneInPort<6> {
 public:
  bool SetSignalMode(TSModul* module, bool toAudio) override;
};

// The Send hands the state of its input to every Receive linked to its name; its input keeps
// the routine id it was created with.
class SendTerminalDef : public OneInPort<11> {
 public:
  bool SetSignalMode(TSModul* module, bool toAudio) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape&, int32_t, int32_t) override {
    return std::nullopt;
  }
};

// The Receive hands the state of its output to the Send it is linked to.
class ReceiveTerminalDef : public OneOutPort<12> {
 public:
  bool SetSignalMode(TSModul* module, bool toAudio) override;
};

// OSC Send: up to 10 inputs, input i with its own routine id 364 + i in both modes.
class OscSendDef : public OneInPortAndGrowing<13> {
 public:
  int32_t GetInPortRoutineId(int32_t index) override;
  std::optional<int32_t> InPortRoutineIdFor(const ModuleShape&, int32_t index, int32_t) override {
    return GetInPortRoutineId(index);
  }
  int32_t GetMaxPortGroups(TSModul*) override { return kMaxOscPorts; }
  static constexpr int32_t kMaxOscPorts = 10;
};

// OSC Receive: up to 10 outputs, output i in value cell i.
class OscReceiveDef : public OneOutPortAndGrowing<14> {
 public:
  int32_t GetMaxPortGroups(TSModul*) override { return OscSendDef::kMaxOscPorts; }
};

// What the Receive terminal asks of its panel data; null: no send list is updated.
struct TerminalServices {
  // Recomputes the enabled marks of a Receive's list of Sends.
  void (*updateReceiveSendList)(TSModul* receive) = nullptr;
};
TerminalServices& GetTerminalServices();

}  // namespace MODDEFS
