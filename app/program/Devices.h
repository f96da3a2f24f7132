// The program's sound and MIDI devices: the one device list of the driver layer, with the
// program's families entered in it.
#pragma once

#include <cstdint>
#include <string>

namespace VM::XJ {
class LMADevice;
}

namespace app {

// Enters the JACK client as the JACK family and the ALSA PCMs as the ALSA family (with the PCMs
// the stored device choices name) and builds the device list; once per process
// (InstallProgramServices calls it; the device users call it too, so that a tool or test that
// did not start the program still finds its devices).
void InstallDeviceList();

// An ALSA PCM the list offers although the configuration does not name it (a file: or hw:
// name from the command line). Before the list is built (StartProgram).
void AddAlsaPcm(const std::string& pcm);

// The first listed device of a driver type (VM::XJ::kDriverType...): its id, or 0 and null.
VM::XJ::LMADevice* FindListedDevice(uint32_t driverType, uint32_t& id);

}  // namespace app
