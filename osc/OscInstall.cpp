// Installs the OSC networking hooks of the ensemble and the OSC senders of the control values.
#include "osc/OscInstall.h"

#include "control/CtrlServices.h"
#include "control/CtrlStoreServices.h"
#include "osc/OscEnsemble.h"
#include "osc/UDPSocket.h"
#include "structure/EnsembleServices.h"

// Plugs OSC into the ensemble through function pointers and into the control values through two
// service objects without state. InstallOscServices registers both, and has to run before an
// ensemble is made. A send then finds the ensemble's port manager, does nothing if there is none,
// looks up the target, builds the address pattern and passes on the producer kind of the calling
// thread.
void OSCShutdownNetwork() { UDP::Cleanup(); }

namespace {

// The caller owns the result and gives it back through DeletePortManager.
TOSCPortManager* CreatePortManager(TEnsemble* ensemble) { return new TOSCEnsemblePort(ensemble); }
void DeletePortManager(TOSCPortManager* manager) { delete manager; }
// The conversion to the IOscPort base needs the full class definition, which is known here; null
// stays null.
IOscPort* PortOf(TOSCPortManager* manager) { return manager; }

bool Running(const TEnsemble* ensemble) {
  const TOSCPortManager* m = OscPortOf(ensemble);
  return m != nullptr && m->isRunning();
}

// The target's known entry, found without the list lock (entries are never deleted), so that
// the audio thread's sends never wait.
TOSCIdentEntry* Target(TOSCPortManager& m, const TStr& target) { return m.identList().FindUnlocked(std::string_view(target.CStr())); }

TOSCAddressPattern Pattern(const TStr& address) {
  TOSCAddressPattern p;
  p.setName(address.CStr());
  return p;
}

class CtrlOscServices : public ICtrlServices {
 public:
  bool IsOscRunningFor(const TEnsemble* ensemble) const override { return Running(ensemble); }
  void SendOscFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address,
                  float value) override {
    TOSCPortManager* m = OscPortOf(ensemble);
    if (m == nullptr) return;
    // The temporary pattern lives until the end of this full expression, so its text stays valid
    // during the send.
    m->sendFloatMessage(port, Target(*m, target), Pattern(address).text(), value, OSC::CurrentProducer());
  }
};

class StoreOscServices : public ICtrlStoreServices {
 public:
  bool IsOscRunningFor(const TEnsemble* ensemble) const override { return Running(ensemble); }
  void SendOscFloatsFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address, float a,
                        float b, float c) override {
    TOSCPortManager* m = OscPortOf(ensemble);
    if (m == nullptr) return;
    m->sendFloat3Message(port, Target(*m, target), Pattern(address).text(), a, b, c, OSC::CurrentProducer());
  }
  // The seconds are the delay of the bundle; the values its arguments.
  void SendOscTimeFor(const TEnsemble* ensemble, int32_t port, const TStr& target, const TStr& address,
                      double seconds, const float* values, int32_t count) override {
    TOSCPortManager* m = OscPortOf(ensemble);
    if (m == nullptr) return;
    // The manager takes the count before the values, the reverse of this method's own parameters.
    m->sendFloatArrayMessage(port, Target(*m, target), Pattern(address).text(), seconds, count, values,
                             OSC::CurrentProducer());
  }
};

// Both objects have static storage, so the raw pointers registered below stay valid until the
// process ends.
CtrlOscServices gCtrlServices;
StoreOscServices gStoreServices;

}  // namespace

namespace OSC {

void InstallOscServices() {
  // Starts from the hooks already set, so that fields not assigned here survive when the whole
  // struct is set back.
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createOscPortManager = &CreatePortManager;
  hooks.deleteOscPortManager = &DeletePortManager;
  hooks.oscPortOf = &PortOf;
  hooks.cleanupSockets = &OSCShutdownNetwork;
  SetEnsembleHooks(hooks);
  SetCtrlServices(&gCtrlServices);
  SetCtrlStoreServices(&gStoreServices);
}

}  // namespace OSC
