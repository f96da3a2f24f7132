// The program's device list.
#include "app/program/Devices.h"

#include <memory>
#include <vector>

#include "qb/Settings.h"
#include "xj/AlsaSeqMidi.h"
#include "xj/DriverLayer.h"
#include "xj/JackMidiPort.h"
#include "xj/LMAAlsaDevice.h"
#include "xj/LMAJackDevice.h"

namespace app {
namespace {

std::vector<std::string>& ExtraAlsaPcms() {
  static std::vector<std::string> names;
  return names;
}

// The ALSA PCMs the stored device choices name ("XJ AudioDevice", "XJ AudioInputDevice"), so
// that a PCM the configuration does not list (a file: or hw: name, say) is offered again.
std::vector<std::string> StoredAlsaPcms() {
  std::vector<std::string> names = ExtraAlsaPcms();
  if (VM::QB::gSettings == nullptr) return names;
  const std::string prefix = VM::XJ::AlsaDeviceName("");
  for (const char* key : {"XJ AudioDevice", "XJ AudioInputDevice"}) {
    std::string value;
    if (VM::QB::gSettings->getString(key, "", value, VM::QB::kReadUserThenMachine) &&
        value.size() > prefix.size() && value.compare(0, prefix.size(), prefix) == 0)
      names.push_back(value.substr(prefix.size()));
  }
  return names;
}

}  // namespace

void InstallDeviceList() {
  static const bool done = [] {
    // A JACK device while the server of the settings (or the environment) answers.
    VM::XJ::RegisterDeviceEnumerator(VM::XJ::DeviceFamily::kJack, VM::XJ::EnumerateJackDevices);
    // One ALSA device per playback PCM; without a sound card the list still has ALSA's null.
    VM::XJ::RegisterDeviceEnumerator(VM::XJ::DeviceFamily::kAlsaPcm,
                                     [](std::vector<std::unique_ptr<VM::XJ::LMADevice>>& devices) {
                                       VM::XJ::EnumerateAlsaDevices(StoredAlsaPcms(), devices);
                                     });
    // The MIDI device's ports are the ALSA sequencer's (none without a sequencer), then
    // "JACK midi_in" while a JACK device is listed.
    VM::XJ::SetMidiPortBackendFactory([] {
      return std::make_unique<VM::XJ::JackMidiPortBackend>(std::make_unique<VM::XJ::AlsaSeqMidiBackend>());
    });
    VM::XJ::InitDriverLayer(VM::XJ::kDriverLayerVersion, nullptr);
    return true;
  }();
  (void)done;
}

void AddAlsaPcm(const std::string& pcm) { ExtraAlsaPcms().push_back(pcm); }

VM::XJ::LMADevice* FindListedDevice(uint32_t driverType, uint32_t& id) {
  const std::vector<uint32_t> ids = VM::XJ::FindDevicesOfType(driverType);
  id = ids.empty() ? 0 : ids.front();
  return VM::XJ::FindDevice(id);
}

}  // namespace app
