// What the control parameters ask of subsystems that are built later or elsewhere: panel data
// (list entries, enabled sends, texts, pictures), the host and the OSC sender, and the
// instrument's snapshot bookkeeping. The defaults answer "nothing" so the value path runs
// without them; the snapshot bookkeeping defaults to the instrument's own operations.
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TSModul;
class TInstr;
class TEnsemble;

class ICtrlServices {
 public:
  virtual ~ICtrlServices() = default;

  // ---- panel data ----
  // List: number of entries and the value of entry i (0-based), from the module's panel data.
  virtual int32_t GetListEntryCount(const TSModul* list) const;
  virtual float GetListEntryValue(const TSModul* list, int32_t index) const;
  // Receive: number of enabled sends of its send list and the name of enabled send i (0-based)
  // (the defaults read the Receive's own list).
  virtual int32_t CountEnabledSends(const TSModul* receive) const;
  virtual TStr GetEnabledSend(const TSModul* receive, int32_t index) const;
  // Multi Text: number of texts; Multi Picture: number of pictures.
  virtual int32_t GetTextCount(const TSModul* module) const;
  virtual int32_t GetPictureCount(const TSModul* module) const { return 0; }

  // ---- instrument snapshot bookkeeping (the defaults call the instrument's operations) ----
  virtual void KeepUneditedState(TInstr* instr);
  virtual void MarkSnapshotsModified(TInstr* instr);
  virtual void RecallSnapshot(TInstr* instr, int32_t slot);

  // ---- outside senders ----
  // Tells the host that parameter `parameter` (0-based) has the linear value (the default:
  // through the root controller to its attached host).
  virtual void NotifyHost(int32_t parameter, float value);
  // Whether OSC is running, and one message (address, one float) to a target ident.
  virtual bool IsOscRunning() const { return false; }
  virtual void SendOsc(int32_t port, const TStr& target, const TStr& address, float value) {}
  // The same for the port manager of the ensemble the control belongs to (the defaults call
  // the two above).
  virtual bool IsOscRunningFor(const TEnsemble* ensemble) const { return IsOscRunning(); }
  virtual void SendOscFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address,
                          float value) {
    SendOsc(port, target, address, value);
  }
  // A panel control's MIDI message (kind 3 control change, 2 poly aftertouch, 1 note on) to
  // every enabled output port of the ensemble (the default sends it through the ensemble's
  // MIDI output; other kinds send nothing).
  virtual void SendPanelMidi(TEnsemble* ensemble, int32_t kind, int32_t channel, int32_t number, int32_t value);

  // ---- views and properties ----
  virtual void RefreshProperties(TSModul* module) {}
};

// The installed services; never null.
ICtrlServices& GetCtrlServices();
// Installs services (null restores the defaults). Returns the previous ones (null for the
// defaults). At start-up, or in tests.
ICtrlServices* SetCtrlServices(ICtrlServices* services);
