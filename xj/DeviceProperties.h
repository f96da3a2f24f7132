// Plain functions over a device id of the driver layer: each reads or writes one named
// property and answers the driver layer's error code unless stated. Control thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VM::XJ {

// A capture device record ("AudioInDeviceList", "ActiveAudioInDevice", "AudioInDevice").
constexpr uint32_t kCaptureRecordSize = 68;
struct CaptureDevice {
  int32_t id = -1;
  std::string name;
};

// Every listed id of "AudioDeviceList" / "MIDIDeviceList" whose "DeviceName" can be read;
// -9365 when the driver layer lists none.
constexpr int32_t kErrNoDeviceList = -9365;
int32_t FillAudioDeviceList(std::vector<uint32_t>& list);
int32_t FillMidiDeviceList(std::vector<uint32_t>& list);
int32_t GetDeviceName(uint32_t device, std::string& name);
// "DeviceDescription"'s type field (0 when unreadable).
uint32_t GetDeviceType(uint32_t device);
// Ports whose direction byte equals direction (1 output, 0 input); 0 when unreadable.
int32_t GetDevicePortCount(uint32_t device, uint8_t direction);
// name := empty, then the index-th port of that direction's name; false when there is none.
bool GetDevicePortName(uint32_t device, uint8_t direction, int32_t index, std::string& name);
// One port record (count 1) with both flags ("PortDescription").
int32_t SetPortFlags(uint32_t device, uint32_t port, uint8_t direction, bool active, bool enabled);
int32_t SetPortActive(uint32_t device, uint32_t port, uint8_t direction, bool on);
int32_t SetPortEnabled(uint32_t device, uint32_t port, uint8_t direction, bool on);
// "SampleRate"; 44100 when unreadable or 0.
uint32_t GetSampleRate(uint32_t device);
// "Latency" / "SetInLatency" in ms, "BufferSize" in frames; 0 when unreadable.
uint32_t GetLatency(uint32_t device);
uint32_t GetInputLatency(uint32_t device);
uint32_t GetBufferSize(uint32_t device);
int32_t SetLatency(uint32_t device, uint32_t ms);
int32_t SetInputLatency(uint32_t device, uint32_t ms);
// "AudioInDeviceList" (68-byte records).
int32_t GetCaptureDeviceList(uint32_t device, std::vector<CaptureDevice>& list);
int32_t GetCurrentCaptureDevice(uint32_t device, CaptureDevice& record);
int32_t SetCaptureDevice(uint32_t device, const CaptureDevice& record);
// Reads "ControlPanel", which makes the driver show its control panel; true when readable
// and non-zero.
bool OpenControlPanel(uint32_t device);
bool HasControlPanel(uint32_t device);
// The listed rates ("SampleRateList") that usable accepts.
int32_t GetUsableSampleRates(uint32_t device, const std::function<bool(uint32_t)>& usable, std::vector<uint32_t>& list);
// The range record of "Latency" / "SetInLatency" (read with 12 bytes); false when the
// property is shorter.
bool GetLatencyRange(uint32_t device, uint32_t& minimum, uint32_t& maximum);
bool GetInputLatencyRange(uint32_t device, uint32_t& minimum, uint32_t& maximum);
// Whether "Latency" / "SetInLatency" / "BufferSize" exists; writable := whether it can be written.
bool HasLatencyProperty(uint32_t device, bool& writable);
bool HasInputLatencyProperty(uint32_t device, bool& writable);
bool HasBufferSize(uint32_t device);
// The driver layer's default device, -1 when there is none.
int32_t GetDefaultDeviceId();

}  // namespace VM::XJ
