// The logic of the OSC settings form.
#include "osc/OscSettingsModel.h"

#include <algorithm>
#include <cmath>

#include "base/MessageBox.h"
#include "osc/OSCPortManager.h"
#include "qb/SettingFunctions.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"

namespace {
// Turns the inputs of the settings form into calls on the ensemble's port manager and builds what
// the form shows from that manager's state. The port pointer is fetched once, at construction, so
// the model must not outlive the ensemble; methods that use the pointer check it for null. One
// number, the net sync state, holds the role: 0 off, 1 time master, 2 following an ident, 3 clock
// master, 4 following the clock. The role methods write it and syncView translates it back into
// controls.
std::string NoBars(std::string text) {
  std::replace(text.begin(), text.end(), '|', '_');
  return text;
}
int32_t Rounded(double v) {
  // NaN has to go first, because clamp would let it through and lround has no defined result for
  // it. Halves round away from zero, so 10000.5 gives 10001, and the clamp makes the result fit
  // the 32-bit type: 3e9 gives 1000000000.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}
}  // namespace

OscSettingsModel::OscSettingsModel(TEnsemble& ensemble)
    : mEnsemble(ensemble), mpPort(ensemble.GetOscPortManager()) {}

bool OscSettingsModel::applyAndStart(const std::string& ident, double port) {
  if (mpPort == nullptr || mEnsemble.GetConnections() == nullptr) return false;
  mpPort->setLocalIdent(NoBars(ident));
  mpPort->setLocalPort(Rounded(port));
  // Starting reads the stored identity: store the applied one first, so that it is the one used.
  WriteSettingString(TStr("OscLocalIdent"), TStr(mpPort->getLocalIdent().c_str()));
  // The port is read back from the manager because setLocalPort clamps it: an entered 80 is
  // stored, and named in the failure message, as 1025.
  WriteSettingInt(TStr("OscLocalPort"), mpPort->getLocalPort());
  if (mEnsemble.GetConnections()->StartOsc()) return true;
  ShowMessageTextOk("allocation of network port " + std::to_string(mpPort->getLocalPort()) +
                    " failed, please try a different port");
  return false;
}

void OscSettingsModel::stop() {
  if (mEnsemble.GetConnections() != nullptr) mEnsemble.GetConnections()->StopOscListening();
}

bool OscSettingsModel::isRunning() const { return mpPort != nullptr && mpPort->isRunning(); }

std::string OscSettingsModel::localAddressText() const {
  return mpPort != nullptr ? mpPort->getLocalAddress().toText() : std::string();
}

bool OscSettingsModel::addRemote(const std::string& ident, const std::string& host, double port) {
  if (ident.empty()) {
    ShowMessageTextOk("please provide an Identifier for your remote host");
    return false;
  }
  if (host.empty()) {
    ShowMessageTextOk("please provide an IP-Address or Domain Name for your remote host");
    return false;
  }
  if (mpPort == nullptr) return false;
  TOSCNetAddress address;
  // Clamping before the cast prevents wrapping: 70000 becomes 65535, where the bare cast would
  // give 4464.
  address.resolve(host.c_str(), static_cast<uint16_t>(std::clamp(Rounded(port), 0, 65535)));
  return mpPort->identList().AddOrUpdate(NoBars(ident), address) != nullptr;
}

// The ident is passed on as given, so it must be in the stored form that rows() returns, with '_'
// in place of '|'.
void OscSettingsModel::forget(const std::string& ident) {
  if (mpPort != nullptr) mpPort->identList().Forget(ident);
}

void OscSettingsModel::scan() {
  if (mpPort != nullptr) mpPort->pingAll();
}

void OscSettingsModel::setTimeOffsetMs(double ms) {
  // The manager counts in seconds: 250 ms becomes 0.25. NaN and infinity become 0.
  if (mpPort != nullptr) mpPort->setTimeOffset(std::isfinite(ms) ? ms * 0.001 : 0.0);
}

double OscSettingsModel::timeOffsetMs() const { return mpPort != nullptr ? mpPort->getTimeOffset() * 1000.0 : 0.0; }

void OscSettingsModel::setTimeMaster(bool on) {
  if (mpPort == nullptr) return;
  if (on) mpPort->timeSync().becomeMaster();
  else mpPort->timeSync().reset();
  // The roles exclude each other because they share one state; switching off gives 0 whichever
  // role was active.
  mpPort->setNetSyncState(on ? 1 : 0);
}

void OscSettingsModel::setClockMaster(bool on) {
  if (mpPort == nullptr) return;
  // Ends a time master role that may still be active, since the clock master does not use the time
  // sync.
  mpPort->timeSync().reset();
  mpPort->setNetSyncState(on ? 3 : 0);
}

void OscSettingsModel::chooseMaster(int32_t value, const std::string& ident) {
  if (mpPort == nullptr) return;
  switch (value) {
    case 0:
      mpPort->setNetSyncState(0);
      return;
    case 1:
      mpPort->setNetSyncState(4);
      // Starting to follow, here or in case 2, leaves a reset request pending until
      // takeTransportReset collects it; choosing "Off" makes none.
      mpPort->requestTransportReset();
      return;
    case 2:
      // A forgotten ident leaves no master (the clock resets) while the state follows.
      mpPort->setTimeMaster(mpPort->identList().Find(ident));
      mpPort->setNetSyncState(2);
      mpPort->requestTransportReset();
      return;
    default:
      return;
  }
}

OscSettingsModel::SyncView OscSettingsModel::syncView() const {
  SyncView v;
  const int32_t state = mpPort != nullptr ? mpPort->getNetSyncState() : 0;
  switch (state) {
    case 1:
      v.timeMaster = true;
      v.menuEnabled = false;
      v.menuText = "disabled";
      break;
    case 3:
      v.clockMaster = true;
      v.menuEnabled = false;
      v.menuText = "disabled";
      break;
    case 4:
      v.menuText = "Clock Sync";
      break;
    case 2: {
      TOSCIdentEntry* master = mpPort->getTimeMaster();
      // Entries are never deleted, so the pointer stays usable after the master is forgotten; the
      // known flag then turns the text to "invalid".
      v.menuText = master != nullptr && master->known.load(std::memory_order_acquire) ? master->ident : "invalid";
      break;
    }
    default:
      v.menuText = "Off";
      break;
  }
  return v;
}

std::vector<OscSettingsModel::Row> OscSettingsModel::rows() const {
  std::vector<Row> out;
  if (mpPort == nullptr) return out;
  std::vector<TOSCIdentEntry*> known;
  mpPort->identList().CopyNames(known);
  for (TOSCIdentEntry* e : known) {
    // One copy serves the tests and the text, so they agree even if the entry changes meanwhile.
    // The unresolved case has to be tested before the "missing" case, which would also match its
    // port 0.
    const TOSCNetAddress a = e->copyAddress();
    // A host that did not resolve keeps the broadcast address without a port (and no name): it
    // is listed by that address, so the user sees the name failed rather than a missing entry.
    if (a.address == 0xFFFFFFFFu && a.port == 0 && a.hostName[0] == '\0') out.push_back({e->ident, a.toText(), 0});
    else if (a.address == 0 || a.port == 0) out.push_back({e->ident, "missing", 0});
    else out.push_back({e->ident, a.toText(), a.port});
  }
  return out;
}

std::vector<OscSettingsModel::MenuItem> OscSettingsModel::masterMenu() const {
  std::vector<MenuItem> out{{"Off", 0}, {"Clock Sync", 1}};
  // All idents share the value 2, so chooseMaster needs the item's text as well to tell them
  // apart.
  for (const Row& r : rows()) out.push_back({r.ident, 2});
  return out;
}

void OscSettingsModel::sendTestMessage(const Row* selected, const std::string& address) {
  // This test also covers a null mpPort, which is dereferenced further down without another check.
  if (!isRunning()) {
    ShowMessageTextOk("OSC is inactivate!");
    return;
  }
  if (selected == nullptr) return;
  TOSCAddressPattern pattern;
  pattern.setName(address.c_str());
  // The row is only a copy, so the entry is looked up again; it may have been forgotten since the
  // list was filled.
  TOSCIdentEntry* entry = mpPort->identList().Find(selected->ident);
  if (entry != nullptr) mpPort->sendFloatArrayMessage(1, entry, pattern.text(), 0.0, 0, nullptr);
}
