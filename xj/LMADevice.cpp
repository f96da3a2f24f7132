// The device base: property dispatch and the shared request rules.
#include "xj/LMADevice.h"

#include <algorithm>
#include <cstring>

#include "platform/DebugOutput.h"

namespace VM::XJ {

// Routes property requests by name to handlers that derived devices put into three maps, and
// supplies the shared code those handlers answer with. A request passes a lookup and a null check,
// then the handler checks the byte size itself. Port lists come in a full form, recognised by its
// exact size, and a short form naming chosen ports; both reach the device through the hooks
// portCount, portFlags, portName and switchPort. The free functions at the end write names,
// numbers, streams and rates into the caller's buffer, with sizes that must agree with the
// matching size query.
LMADevice::~LMADevice() = default;

int32_t LMADevice::sendMidi(const MidiEventRecord*) { return 0; }

// The name is looked up before the pointers are checked, so an unknown name gives kLMAErrFailed
// even with null arguments. Handlers share one signature, so the writable flag travels in the data
// position and the size in its usual one.
int32_t LMADevice::getPropertySize(const char* name, uint32_t* size, uint32_t* writable) {
  const LMAPropertyHandler* h = sizeMap_.Find(name);
  if (h == nullptr) return kLMAErrFailed;
  if (size == nullptr || writable == nullptr) return kLMAErrParam;
  return h->operation(h->object, writable, size);
}

int32_t LMADevice::setProperty(const char* name, const void* data, uint32_t size) {
  const LMAPropertyHandler* h = setMap_.Find(name);
  if (h == nullptr) return kLMAErrFailed;
  if (data == nullptr) return kLMAErrParam;
  // The cast exists only to fit the shared handler signature: a set handler must not write through
  // data. It gets the address of the local size, so a change to it never reaches the caller.
  return h->operation(h->object, const_cast<void*>(data), &size);
}

int32_t LMADevice::getProperty(const char* name, void* data, uint32_t* size) {
  const LMAPropertyHandler* h = getMap_.Find(name);
  if (h == nullptr) return kLMAErrFailed;
  // Null data is let through when the size is 0, so each get handler has to test the size before
  // it touches data.
  if (size == nullptr || (data == nullptr && *size != 0)) return kLMAErrParam;
  return h->operation(h->object, data, size);
}

namespace {

// Checks a single-port request: at least 80 bytes, a count of 1 at exactly 80, and a count
// that equals (size - 4) / 76.
bool SinglePortCount(const void* data, uint32_t size, uint32_t& count) {
  // The size test also guards the read of the count that follows.
  if (data == nullptr || size < 4 + kPortRecordSize) return false;
  count = LoadU32(data);
  if (size == 4 + kPortRecordSize && count != 1) return false;
  // The division drops a remainder: 156 to 231 bytes all call for a count of 2, and bytes after
  // the last whole record are ignored.
  return count == (size - 4) / kPortRecordSize;
}

// Records lie 76 bytes apart whatever the stride; record 1 starts at offset 80. The stride only
// sets the total size of a full listing.
uint8_t* RecordAt(void* data, uint32_t i) { return static_cast<uint8_t*>(data) + 4 + i * kPortRecordSize; }
const uint8_t* RecordAt(const void* data, uint32_t i) {
  return static_cast<const uint8_t*>(data) + 4 + i * kPortRecordSize;
}

}  // namespace

// A buffer of exactly the full size gets every port, inputs first. Otherwise the buffer is itself
// a request: its record names a port and the flags are written back into it.
int32_t LMADevice::getPortList(void* data, uint32_t* size, uint32_t stride) const {
  const uint32_t inputs = portCount(kPortInput), outputs = portCount(kPortOutput);
  const uint32_t full = portListSize(stride);
  if (*size == full) {
    if (data == nullptr) return kLMAErrParam;
    // Clears the unused record bytes, the end of each name and the tail that a stride of 80
    // leaves: four ports fill 308 of 324 bytes.
    std::memset(data, 0, full);
    StoreU32(data, inputs + outputs);
    for (uint32_t i = 0; i < inputs + outputs; ++i) {
      const uint8_t dir = i < inputs ? kPortInput : kPortOutput;
      // Indices restart at 0 for the outputs: with two inputs, entry 3 is output 1.
      const uint32_t index = i < inputs ? i : i - inputs;
      uint8_t* r = RecordAt(data, i);
      StoreU32(r, index);
      r[4] = dir;
      portFlags(dir, index, r[5], r[6]);
      const std::string name = portName(dir, index);
      // The name field runs from 12 to the record's end at 76. Copying at most 63 bytes leaves a
      // zero from the memset as terminator.
      std::memcpy(r + 12, name.data(), std::min<size_t>(name.size(), kPortNameSize - 1));
    }
    return 0;
  }
  uint32_t count = 0;
  if (!SinglePortCount(data, *size, count)) return kLMAErrParam;
  if (count != 1) {
    platform::debugOutput("usw ..... \n");
    return 0;
  }
  uint8_t* r = RecordAt(data, 0);
  const uint32_t index = LoadU32(r);
  const uint8_t dir = r[4];
  // Index and direction come from the caller, so they are checked before the hook uses them.
  if (dir > kPortOutput || index >= portCount(dir)) return kLMAErrParam;
  portFlags(dir, index, r[5], r[6]);
  return 0;
}

// Applies the records in order and not as a whole: if switchPort fails on the third, the first two
// stay switched.
int32_t LMADevice::setPortList(const void* data, uint32_t size, uint32_t stride) {
  uint32_t count = 0;
  if (size == portListSize(stride) && data != nullptr && size >= 4) {
    // The full listing: its count must be the device's and its records must fit.
    count = LoadU32(data);
    if (count != portCount(kPortInput) + portCount(kPortOutput) || 4 + count * kPortRecordSize > size)
      return kLMAErrParam;
  } else if (!SinglePortCount(data, size, count)) {
    return kLMAErrParam;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = RecordAt(data, i);
    const uint32_t index = LoadU32(r);
    const uint8_t dir = r[4];
    // A port the device lacks is skipped and the rest still apply, whereas getPortList refuses
    // such a request.
    if (dir > kPortOutput || index >= portCount(dir)) continue;
    if (const int32_t err = switchPort(dir, index, r[5], r[6]); err != 0) return err;
  }
  return 0;
}

int32_t NameSize(const std::string& name, void* writable, uint32_t* size) {
  *size = static_cast<uint32_t>(name.size()) + 1;
  StoreU32(writable, 0);
  return 0;
}

int32_t GetName(const std::string& name, void* data, uint32_t* size) {
  const auto length = static_cast<uint32_t>(name.size());
  if (*size < length + 1) {
    // Keeps *size - 1 below from wrapping around, and data may be null here.
    if (*size == 0) return 0;
    std::memcpy(data, name.data(), *size - 1);
    static_cast<char*>(data)[*size - 1] = 0;
    return 0;
  }
  // Copies the terminator too, though the size reported leaves it out: "File" writes 5 bytes and
  // reports 4.
  std::memcpy(data, name.c_str(), length + 1);
  *size = length;
  return 0;
}

int32_t GetU32(uint32_t value, void* data, uint32_t* size) {
  if (*size < 4) return kLMAErrParam;
  StoreU32(data, value);
  *size = 4;
  return 0;
}

int32_t FixedSize(uint32_t bytes, bool writable, void* writableOut, uint32_t* size) {
  *size = bytes;
  StoreU32(writableOut, writable ? 1 : 0);
  return 0;
}

int32_t GetDescription(uint32_t kind, uint32_t driverType, void* data, uint32_t* size) {
  if (*size < 8) return kLMAErrParam;
  StoreU32(data, kind);
  StoreU32(static_cast<uint8_t*>(data) + 4, driverType);
  *size = 8;
  return 0;
}

// The 28 bytes are a 12-byte header and 16 bytes after the last record, which GetStreamList leaves
// zero. Two streams give 60.
uint32_t StreamListSize(size_t inputs, size_t outputs) { return 28 + 16 * static_cast<uint32_t>(inputs + outputs); }

int32_t GetStreamList(const std::vector<uint32_t>& inPorts, const std::vector<uint32_t>& outPorts, uint32_t frames,
                      uint32_t rate, void* data, uint32_t* size) {
  if (*size != StreamListSize(inPorts.size(), outPorts.size())) return kLMAErrParam;
  auto* b = static_cast<uint8_t*>(data);
  std::memset(b, 0, *size);
  StoreU32(b, static_cast<uint32_t>(inPorts.size() + outPorts.size()));
  StoreU32(b + 4, frames);
  StoreU32(b + 8, rate);
  uint8_t* r = b + 12;
  for (const auto* ports : {&inPorts, &outPorts}) {
    for (uint32_t i = 0; i < ports->size(); ++i, r += 16) {
      r[0] = ports == &inPorts ? kPortInput : kPortOutput;
      // Stores the position, then the port number: if only port 1 is active, its record holds 0
      // and 1.
      StoreU32(r + 4, i);
      StoreU32(r + 8, (*ports)[i]);
    }
  }
  return 0;
}

int32_t RateListSize(uint32_t n, void* writable, uint32_t* size) { return FixedSize(4 * n + 8, n >= 2, writable, size); }

// Writes the count, the rates and a closing zero word; 11 rates take 52 bytes.
int32_t GetRateList(const uint32_t* rates, uint32_t n, void* data, uint32_t* size) {
  if (*size != 4 * n + 8) return kLMAErrParam;
  auto* b = static_cast<uint8_t*>(data);
  StoreU32(b, n);
  for (uint32_t i = 0; i < n; ++i) StoreU32(b + 4 + 4 * i, rates[i]);
  StoreU32(b + 4 + 4 * n, 0);
  return 0;
}

}  // namespace VM::XJ
