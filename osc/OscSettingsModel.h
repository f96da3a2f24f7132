// The logic of the OSC settings form: switching OSC on and off with an ident and a port, the
// list of known instances, the time offset, the synchronisation roles and the test message.
// The form shows what it answers and calls it for its controls' events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TEnsemble;
class TOSCPortManager;

class OscSettingsModel {
 public:
  // One row of the list of known instances.
  struct Row {
    std::string ident;
    std::string address;  // dotted, or "missing"
    uint32_t port = 0;    // 0 when missing
  };
  // One item of the master menu.
  struct MenuItem {
    std::string text;
    int32_t value = 0;  // 0 "Off", 1 "Clock Sync", 2 an ident
  };
  // The synchronisation controls as the net sync state shows them.
  struct SyncView {
    bool clockMaster = false;  // the clock-sync master switch
    bool timeMaster = false;   // the time-sync master switch
    bool menuEnabled = true;
    std::string menuText;
  };

  explicit OscSettingsModel(TEnsemble& ensemble);

  // Ident ('|' becomes '_') and port (rounded, clamped to 1025..65535), then OSC (re)started
  // through the connection manager. On failure the message box says which port failed.
  bool applyAndStart(const std::string& ident, double port);
  void stop();
  bool isRunning() const;
  std::string localAddressText() const;

  // A remote instance: both texts are needed (else a message says which, and nothing changes);
  // a host that does not resolve is still listed.
  bool addRemote(const std::string& ident, const std::string& host, double port);
  void forget(const std::string& ident);
  void scan();

  // Milliseconds; a negative offset becomes 0.
  void setTimeOffsetMs(double ms);
  double timeOffsetMs() const;

  // The role switches and the master menu.
  void setTimeMaster(bool on);
  void setClockMaster(bool on);
  void chooseMaster(int32_t value, const std::string& ident);
  SyncView syncView() const;

  std::vector<Row> rows() const;
  std::vector<MenuItem> masterMenu() const;

  // A message without arguments to the selected row's ident (null: none selected).
  void sendTestMessage(const Row* selected, const std::string& address);

 private:
  TEnsemble& mEnsemble;
  TOSCPortManager* mpPort;
};
