// The program's audio bridge and the windowless part of the root controller's start-up and
// shutdown: the device from the command line or the stored settings, the output channels, the
// MIDI ports, the control rate, and the ensemble loaded into the root controller.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "control/QuorbelAudioBridge.h"
#include "control/TQuorbel.h"

namespace app {

// The program's one bridge: made on first use (after the device list), its driver layer opened
// and the root controller attached. InstallProgramServices makes it; StopProgram deletes it.
QuorbelAudioBridge& GetProgramBridge();
TQuorbel& GetProgramRoot();
// The root controller whose blocks run: the one set by SetRootController (the program's after
// StartUpRoot, the plugin's), else the program bridge's when it was made; null without either.
TQuorbel* FindRunningRoot();
// Reads the program's embedded ensemble (resource "PM" 101) through read; false without one.
bool ReadProgramEnsemble(const std::function<bool(TInOut&)>& read);
// Shutdown: audio suspended, the root controller closed, the bridge deleted (nothing without
// one).
void DeleteProgramBridge();

// What the command line asks of the devices. Empty fields leave the choice to the settings.
struct DeviceRequest {
  std::string device;               // a listed device by name prefix
  std::vector<std::string> midiIn;  // MIDI input ports by name substring
  std::vector<std::string> midiOut;
  int32_t rate = 0;                 // Hz; 0: the device's or the stored rate
  int32_t latencyMs = 0;            // 0: the device's or the stored latency
  bool save = false;                // store the choice afterwards
};

// The listed audio devices and MIDI ports, one a line.
void ListDevices(std::ostream& out);

// Chooses the device: the request's, else the stored settings (loadSettings), else the
// default device, else (or when none of them opens) the file device; then the request's rate,
// latency and MIDI ports, and stores the choice when asked. The device is left open (its
// blocks held until StartUpRoot). Returns 0; 2 with error set for a device or port name nothing matches; 1 when
// the device asked for by name does not open (the settings are then untouched). notes get one
// line for a stored device that is gone. settingsFailed, when given, tells whether no device was
// named and the stored settings did not open one (the fall-back device then plays).
int ChooseProgramDevice(const DeviceRequest& request, std::string& error, std::ostream& notes,
                        bool* settingsFailed = nullptr);

// Whether the bridge's device is the file device (which runs only when the program drives it).
bool IsFileDeviceChosen();
// The audio device the stored settings name ("" for none), and the one the bridge holds.
std::string StoredDeviceName();
std::string ChosenDeviceName();

// The rest of the start-up, with the chosen device: audio suspended, output channels 0 to 15
// disabled (the Audio Out enables those its ports use), the MIDI output ports refreshed, the
// control rate 400, the ensemble loaded by load into the root controller's ensemble and set to
// the bridge's rate, prepare run on it (the engine's hooks; it rebuilds), audio resumed and the
// device started. False (error set) when the ensemble does not load or prepare or the device
// fails; audio is then suspended.
using EnsembleStep = std::function<bool(TEnsemble& ensemble, std::string& error)>;
bool StartUpRoot(const EnsembleStep& load, const EnsembleStep& prepare, std::string& error);
// The program root controller's start-up (TQuorbel::StartUp: toolbox, hints, kernels) on
// StartUpRoot; kernels, when given, runs after the setting chose the kernels (a run's own
// choice, --scalar). False (error set) as StartUpRoot.
bool StartUpProgramRoot(const EnsembleStep& load, const EnsembleStep& prepare, std::string& error,
                        const std::function<void()>& kernels = {});
// After an audio setup of a started program: when the bridge's device does not play (the setup
// was cancelled over stored settings that do not open), the default or the file device is opened
// and started. False (error set) when none starts.
bool KeepDevicePlaying(std::string& error);
// The end of a run: the device's blocks stopped and the device given back; the engine hears
// that audio stopped.
void StopRootAudio();

}  // namespace app
