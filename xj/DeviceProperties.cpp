// Device property functions.
#include "xj/DeviceProperties.h"

#include <algorithm>
#include <cstring>

#include "xj/DriverLayer.h"
#include "xj/LMADevice.h"

namespace VM::XJ {
namespace {

// Asks for the size first, then the data: a run of 4-byte ids with no leading count. The driver
// layer's functions answer 0 without writing anything while it is not initialised, so size must
// start at 0 for that case to end in kErrNoDeviceList.
int32_t FillList(const char* property, std::vector<uint32_t>& list) {
  list.clear();
  uint32_t size = 0, writable = 0;
  if (GetDriverPropertySize(property, &size, &writable) != 0 || size < 4) return kErrNoDeviceList;
  std::vector<uint8_t> bytes(size);
  if (const int32_t err = GetDriverProperty(property, bytes.data(), &size); err != 0) return err;
  // The read can change size, so the loop is held to both size and the buffer. A tail shorter than
  // an id is dropped: 10 bytes give the ids at 0 and 4.
  for (uint32_t i = 0; i + 4 <= size && i + 4 <= bytes.size(); i += 4) {
    const uint32_t id = LoadU32(bytes.data() + i);
    std::string name;
    // An id whose name can't be read is left out, so a list of only such ids also ends in
    // kErrNoDeviceList.
    if (GetDeviceName(id, name) == 0) list.push_back(id);
  }
  return list.empty() ? kErrNoDeviceList : 0;
}

// The full "PortDescription" listing: the count, then the records.
bool ReadPorts(uint32_t device, std::vector<uint8_t>& bytes, uint32_t& count) {
  uint32_t size = 0, writable = 0;
  if (GetDevicePropertySize("PortDescription", device, &size, &writable) != 0 || size < 4) return false;
  bytes.assign(size, 0);
  if (GetDeviceProperty("PortDescription", device, bytes.data(), &size) != 0) return false;
  // The stored count is cut to the whole records the buffer can hold, so callers may index every
  // record below count. The size test above keeps the subtraction from wrapping below zero.
  count = std::min<uint32_t>(LoadU32(bytes.data()), (static_cast<uint32_t>(bytes.size()) - 4) / kPortRecordSize);
  return true;
}

// Sends a list of one record in the layout ReadPorts reads: the count 1, then the port number,
// direction, active and enabled bytes. The rest of the record, its name included, goes out as
// zeros.
int32_t WritePort(const char* property, uint32_t device, uint32_t port, uint8_t direction, uint8_t active,
                  uint8_t enabled) {
  uint8_t record[4 + kPortRecordSize] = {};
  StoreU32(record, 1);
  StoreU32(record + 4, port);
  record[8] = direction;
  record[9] = active;
  record[10] = enabled;
  return SetDeviceProperty(property, device, record, sizeof record);
}

// Gives 0 for a failed read, a size other than 4 and a stored 0 alike, so callers can't tell these
// apart.
uint32_t ReadU32(const char* property, uint32_t device) {
  uint32_t value = 0, size = 4;
  return GetDeviceProperty(property, device, &value, &size) == 0 && size == 4 ? value : 0;
}

// Asks only for the size and never reads the value. When the property is absent, writable keeps
// what the caller had in it.
bool HasProperty(const char* property, uint32_t device, bool* writable = nullptr) {
  uint32_t size = 0, canWrite = 0;
  if (GetDevicePropertySize(property, device, &size, &canWrite) != 0) return false;
  if (writable != nullptr) *writable = canWrite != 0;
  return true;
}

// The minimum is the second word and the maximum the third; the first is passed over. Both results
// stay untouched on failure.
bool ReadRange(const char* property, uint32_t device, uint32_t& minimum, uint32_t& maximum) {
  uint32_t size = 0, writable = 0;
  if (GetDevicePropertySize(property, device, &size, &writable) != 0 || size < 12) return false;
  std::vector<uint8_t> bytes(size);
  // size is tested again because the read may deliver less than was announced.
  if (GetDeviceProperty(property, device, bytes.data(), &size) != 0 || size < 12) return false;
  minimum = LoadU32(bytes.data() + 4);
  maximum = LoadU32(bytes.data() + 8);
  return true;
}

void LoadCapture(const uint8_t* r, CaptureDevice& c) {
  c.id = static_cast<int32_t>(LoadU32(r));
  const char* name = reinterpret_cast<const char*>(r + 4);
  // The name field is 68 - 4 = 64 bytes and may lack a terminator, so the scan stops at its end.
  c.name.assign(name, strnlen(name, kCaptureRecordSize - 4));
}

}  // namespace

int32_t FillAudioDeviceList(std::vector<uint32_t>& list) { return FillList("AudioDeviceList", list); }
int32_t FillMidiDeviceList(std::vector<uint32_t>& list) { return FillList("MIDIDeviceList", list); }

int32_t GetDeviceName(uint32_t device, std::string& name) {
  name.clear();
  uint32_t size = 0, writable = 0;
  if (const int32_t err = GetDevicePropertySize("DeviceName", device, &size, &writable); err != 0) return err;
  // One byte more than announced keeps the text terminated even when the name fills the whole
  // size.
  std::vector<char> text(size + 1, '\0');
  if (const int32_t err = GetDeviceProperty("DeviceName", device, text.data(), &size); err != 0) return err;
  name.assign(text.data(), strnlen(text.data(), text.size()));
  return 0;
}

uint32_t GetDeviceType(uint32_t device) {
  uint8_t bytes[8] = {};
  uint32_t size = sizeof bytes;
  if (GetDeviceProperty("DeviceDescription", device, bytes, &size) != 0 || size < 8) return 0;
  return LoadU32(bytes + 4);
}

int32_t GetDevicePortCount(uint32_t device, uint8_t direction) {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  if (!ReadPorts(device, bytes, count)) return 0;
  int32_t n = 0;
  // In each record the direction byte follows the 4-byte port number; the other 4 steps over the
  // list's count.
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[4 + i * kPortRecordSize + 4] == direction) ++n;
  return n;
}

bool GetDevicePortName(uint32_t device, uint8_t direction, int32_t index, std::string& name) {
  name.clear();
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  if (index < 0 || !ReadPorts(device, bytes, count)) return false;
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes.data() + 4 + i * kPortRecordSize;
    // n advances only on records of the wanted direction, since the first test short-circuits.
    // With directions 1, 0, 1, asking for direction 1 and index 1 passes the first two records and
    // takes the third.
    if (r[4] != direction || n++ != index) continue;
    const char* text = reinterpret_cast<const char*>(r + 12);
    name.assign(text, strnlen(text, kPortRecordSize - 12));
    return true;
  }
  return false;
}

int32_t SetPortFlags(uint32_t device, uint32_t port, uint8_t direction, bool active, bool enabled) {
  return WritePort("PortDescription", device, port, direction, active, enabled);
}
// The one flag fills both the active and the enabled byte, here and in SetPortEnabled; only the
// property name differs.
int32_t SetPortActive(uint32_t device, uint32_t port, uint8_t direction, bool on) {
  return WritePort("ActiveAudioPort", device, port, direction, on, on);
}
int32_t SetPortEnabled(uint32_t device, uint32_t port, uint8_t direction, bool on) {
  return WritePort("EnableAudioPort", device, port, direction, on, on);
}

uint32_t GetSampleRate(uint32_t device) {
  const uint32_t rate = ReadU32("SampleRate", device);
  return rate != 0 ? rate : 44100;
}
uint32_t GetLatency(uint32_t device) { return ReadU32("Latency", device); }
uint32_t GetInputLatency(uint32_t device) { return ReadU32("SetInLatency", device); }
uint32_t GetBufferSize(uint32_t device) { return ReadU32("BufferSize", device); }
int32_t SetLatency(uint32_t device, uint32_t ms) { return SetDeviceProperty("Latency", device, &ms, 4); }
int32_t SetInputLatency(uint32_t device, uint32_t ms) { return SetDeviceProperty("SetInLatency", device, &ms, 4); }

int32_t GetCaptureDeviceList(uint32_t device, std::vector<CaptureDevice>& list) {
  list.clear();
  uint32_t size = 0, writable = 0;
  if (const int32_t err = GetDevicePropertySize("AudioInDeviceList", device, &size, &writable); err != 0)
    return err;
  std::vector<uint8_t> bytes(size);
  if (const int32_t err = GetDeviceProperty("AudioInDeviceList", device, bytes.data(), &size); err != 0)
    return err;
  // Only whole records are taken: 150 bytes give two, and the last 14 are ignored. An empty list
  // still counts as success, unlike in FillList.
  for (uint32_t at = 0; at + kCaptureRecordSize <= std::min<size_t>(size, bytes.size()); at += kCaptureRecordSize) {
    CaptureDevice c;
    LoadCapture(bytes.data() + at, c);
    list.push_back(c);
  }
  return 0;
}

// record changes only when the read succeeds.
int32_t GetCurrentCaptureDevice(uint32_t device, CaptureDevice& record) {
  uint8_t bytes[kCaptureRecordSize] = {};
  uint32_t size = sizeof bytes;
  if (const int32_t err = GetDeviceProperty("ActiveAudioInDevice", device, bytes, &size); err != 0) return err;
  LoadCapture(bytes, record);
  return 0;
}

int32_t SetCaptureDevice(uint32_t device, const CaptureDevice& record) {
  uint8_t bytes[kCaptureRecordSize] = {};
  StoreU32(bytes, static_cast<uint32_t>(record.id));
  // At most 68 - 5 = 63 bytes of the name are copied, so the zeroed last byte always terminates
  // it; longer names are cut.
  std::memcpy(bytes + 4, record.name.data(), std::min<size_t>(record.name.size(), kCaptureRecordSize - 5));
  return SetDeviceProperty("AudioInDevice", device, bytes, sizeof bytes);
}

bool OpenControlPanel(uint32_t device) { return ReadU32("ControlPanel", device) != 0; }
// Goes by the size query alone, because reading the property would open the panel.
bool HasControlPanel(uint32_t device) { return HasProperty("ControlPanel", device); }

// usable must hold a callable, as it is run on each listed rate. No accepted rate gives an empty
// list and 0, not an error.
int32_t GetUsableSampleRates(uint32_t device, const std::function<bool(uint32_t)>& usable, std::vector<uint32_t>& list) {
  list.clear();
  uint32_t size = 0, writable = 0;
  if (const int32_t err = GetDevicePropertySize("SampleRateList", device, &size, &writable); err != 0) return err;
  if (size < 4) return kLMAErrParam;
  std::vector<uint8_t> bytes(size);
  if (const int32_t err = GetDeviceProperty("SampleRateList", device, bytes.data(), &size); err != 0) return err;
  // Unlike the device id lists, this one starts with a count, which is cut to what fits: 12 bytes
  // claiming 5 rates yield (12 - 4) / 4 = 2.
  const uint32_t n = std::min<uint32_t>(LoadU32(bytes.data()), (static_cast<uint32_t>(bytes.size()) - 4) / 4);
  for (uint32_t i = 0; i < n; ++i)
    if (const uint32_t rate = LoadU32(bytes.data() + 4 + 4 * i); usable(rate)) list.push_back(rate);
  return 0;
}

bool GetLatencyRange(uint32_t device, uint32_t& minimum, uint32_t& maximum) {
  return ReadRange("Latency", device, minimum, maximum);
}
bool GetInputLatencyRange(uint32_t device, uint32_t& minimum, uint32_t& maximum) {
  return ReadRange("SetInLatency", device, minimum, maximum);
}
bool HasLatencyProperty(uint32_t device, bool& writable) { return HasProperty("Latency", device, &writable); }
bool HasInputLatencyProperty(uint32_t device, bool& writable) { return HasProperty("SetInLatency", device, &writable); }
bool HasBufferSize(uint32_t device) { return HasProperty("BufferSize", device); }

int32_t GetDefaultDeviceId() {
  uint32_t id = 0;
  // GetDefaultDevice also answers 0 without the layer, leaving id at 0, so success alone doesn't
  // prove a device; the id must also be found in the list.
  return GetDefaultDevice(&id) == 0 && IsDriverLayerInitialized() && FindDevice(id) != nullptr ? static_cast<int32_t>(id)
                                                                                              : -1;
}

}  // namespace VM::XJ
