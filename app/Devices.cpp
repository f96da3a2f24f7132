// The program's device list.
#include "app/Devices.h"

#include <memory>
#include <vector>

#include "xj/DriverLayer.h"
#include "xj/LMAJackDevice.h"

namespace app {

void InstallDeviceList() {
  static const bool done = [] {
    // One JACK device for the server the environment names; it joins the server when acquired.
    VM::XJ::RegisterDeviceEnumerator(VM::XJ::DeviceFamily::kJack,
                                     [](std::vector<std::unique_ptr<VM::XJ::LMADevice>>& devices) {
                                       devices.push_back(std::make_unique<VM::XJ::LMAJackDevice>());
                                     });
    VM::XJ::InitDriverLayer(VM::XJ::kDriverLayerVersion, nullptr);
    return true;
  }();
  (void)done;
}

VM::XJ::LMADevice* FindListedDevice(uint32_t driverType, uint32_t& id) {
  const std::vector<uint32_t> ids = VM::XJ::FindDevicesOfType(driverType);
  id = ids.empty() ? 0 : ids.front();
  return VM::XJ::FindDevice(id);
}

}  // namespace app
