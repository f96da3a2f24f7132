// SCSI pass-through through SG_IO, and the sysfs device list.
#include "platform/ScsiPassThrough.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/Files.h"

namespace platform {

ScsiCommand scsiInquiryCommand() {
  ScsiCommand c;
  c.bytes[0] = kScsiInquiry;
  // The allocation length is a single byte here, so 96 fits; it has to match the buffer size that
  // inquiry() hands to execute().
  c.bytes[4] = static_cast<uint8_t>(kScsiInquiryLength);
  c.length = 6;
  return c;
}

ScsiCommand scsiReadCapacity10Command() {
  ScsiCommand c;
  c.bytes[0] = kScsiReadCapacity10;
  c.length = 10;
  return c;
}

bool scsiRead10Command(uint32_t blockAddress, uint32_t blockCount, ScsiCommand& out) {
  // Clearing first means a refused request leaves length 0, which execute() rejects as well.
  out = ScsiCommand{};
  if (blockAddress > kScsiRead10MaxAddress || blockCount == 0 || blockCount > kScsiRead10MaxBlocks)
    return false;
  out.bytes[0] = kScsiRead10;
  // The address goes in high byte first: 0xABCDEF becomes AB, CD, EF in bytes 3 to 5.
  out.bytes[3] = static_cast<uint8_t>(blockAddress >> 16);
  out.bytes[4] = static_cast<uint8_t>(blockAddress >> 8);
  out.bytes[5] = static_cast<uint8_t>(blockAddress);
  out.bytes[8] = static_cast<uint8_t>(blockCount);
  out.length = 10;
  return true;
}

int systemIoctl(int descriptor, unsigned long request, void* argument) {
  return ::ioctl(descriptor, request, argument);
}

namespace {

// Takes key, ASC and ASCQ from fixed (0x70, 0x71) or descriptor (0x72, 0x73) sense data.
void decodeSense(const uint8_t* sense, unsigned length, ScsiResult& r) {
  if (length < 1) return;
  // The top bit is a flag beside the response code, so 0xF0 is read as 0x70.
  const uint8_t code = sense[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && length >= 3) {
    r.senseKey = sense[2] & 0x0F;
    // ASC and ASCQ sit at offsets 12 and 13, so 14 bytes are needed. Shorter fixed sense still
    // gives the key and leaves both at 0.
    if (length >= 14) {
      r.asc = sense[12];
      r.ascq = sense[13];
    }
  } else if ((code == 0x72 || code == 0x73) && length >= 4) {
    r.senseKey = sense[1] & 0x0F;
    r.asc = sense[2];
    r.ascq = sense[3];
  }
}

}  // namespace

// Judges a request in a fixed order: the command's length, the ioctl itself, sense data, the
// status fields and last the number of bytes that arrived. The first failure decides the result,
// so the later fields are looked at only once the earlier ones have passed.
ScsiResult ScsiPassThrough::execute(int descriptor, const ScsiCommand& command, void* data,
                                    uint32_t length, uint32_t needed) {
  ScsiResult r;
  if (command.length == 0 || command.length > sizeof command.bytes) {
    r.status = ScsiStatus::badRequest;
    return r;
  }
  // The header takes a non-const command pointer, so the const command is copied into a local
  // array, which needs to live only until the ioctl returns.
  uint8_t cdb[16];
  std::memcpy(cdb, command.bytes, sizeof cdb);
  uint8_t sense[kScsiSenseLength] = {};
  sg_io_hdr_t header;
  std::memset(&header, 0, sizeof header);
  header.interface_id = 'S';
  header.dxfer_direction = SG_DXFER_FROM_DEV;
  header.cmd_len = command.length;
  header.mx_sb_len = sizeof sense;
  header.dxfer_len = length;
  header.dxferp = data;
  header.cmdp = cdb;
  header.sbp = sense;
  header.timeout = kScsiTimeoutMs;
  if (mIoctl(descriptor, SG_IO, &header) < 0) {
    r.status = ScsiStatus::ioctlFailed;
    // Read right after the failed call, before anything else can change errno.
    r.systemError = errno;
    return r;
  }
  const unsigned senseLength = std::min<unsigned>(header.sb_len_wr, sizeof sense);
  if (senseLength > 0) {
    // Sense data decides on its own, without the device status: a recovered error can come with a
    // non-zero status and must not reach the branch below.
    decodeSense(sense, senseLength, r);
    // No sense and recovered error: the data is good.
    if (r.senseKey > 1) {
      r.status = ScsiStatus::checkCondition;
      return r;
    }
  } else if (header.status != 0 || header.host_status != 0 ||
             (header.driver_status & 0x0F) != 0) {
    // Reached only without sense data. A non-zero device status ends here too, not just host or
    // driver errors; of the driver status only the low four bits count.
    r.status = ScsiStatus::transportError;
    return r;
  }
  // resid is the part of the transfer that did not happen. Clamping it to 0..length keeps the
  // subtraction below from wrapping, and the INT_MAX bound keeps the cast valid for very large
  // lengths. With length 8 and resid 4, 4 bytes arrived, so a caller that needs 8 gets
  // shortTransfer.
  const int resid = std::clamp<int>(header.resid, 0, static_cast<int>(std::min<uint32_t>(length, INT_MAX)));
  if (length - static_cast<uint32_t>(resid) < needed) r.status = ScsiStatus::shortTransfer;
  return r;
}

ScsiResult ScsiPassThrough::inquiry(int descriptor, uint8_t (&data)[kScsiInquiryLength]) {
  // A device may send fewer than 96 bytes; the rest then reads as 0 instead of old buffer
  // contents.
  std::memset(data, 0, sizeof data);
  // Byte 0 (type) and the three texts up to byte 35 are what is used.
  return execute(descriptor, scsiInquiryCommand(), data, sizeof data, 36);
}

ScsiResult ScsiPassThrough::readCapacity(int descriptor, uint32_t& blockSize,
                                         uint64_t& blockCount) {
  uint8_t data[8] = {};
  // Both outputs are zeroed before the request, so a failed one leaves 0 rather than the caller's
  // earlier values.
  blockSize = 0;
  blockCount = 0;
  ScsiResult r = execute(descriptor, scsiReadCapacity10Command(), data, sizeof data, sizeof data);
  if (!r.ok()) return r;
  const uint32_t last = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                        (uint32_t{data[2]} << 8) | data[3];
  blockSize = (uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) | (uint32_t{data[6]} << 8) |
              data[7];
  // Widened before the addition: a last address of 0xFFFFFFFF gives 4294967296 blocks, where
  // 32-bit arithmetic would give 0.
  blockCount = uint64_t{last} + 1;
  return r;
}

ScsiResult ScsiPassThrough::read10(int descriptor, uint32_t blockAddress, uint32_t count,
                                   uint32_t blockSize, void* buffer) {
  ScsiCommand command;
  // Computed in 64 bits so that a product too large for the 32-bit transfer length is refused
  // instead of cut off.
  const uint64_t bytes = uint64_t{blockSize} * count;
  if (blockSize == 0 || bytes > UINT32_MAX || !scsiRead10Command(blockAddress, count, command)) {
    ScsiResult r;
    r.status = ScsiStatus::badRequest;
    return r;
  }
  // Length and needed bytes are the same, so a partly filled buffer is never reported as success.
  return execute(descriptor, command, buffer, static_cast<uint32_t>(bytes),
                 static_cast<uint32_t>(bytes));
}

int openScsiDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

namespace {

// Gives an empty string for a missing file as well as for an empty first line; listScsiDevices()
// takes that as "no such attribute".
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  return line;
}

std::string fixedWidth(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The node and texts of a device from its sysfs device folder.
ScsiDeviceEntry deviceEntry(const std::string& name, const std::string& deviceFolder, int type) {
  ScsiDeviceEntry d;
  d.devicePath = "/dev/" + name;
  d.vendor = fixedWidth(readLine(deviceFolder + "vendor"), 8);
  d.product = fixedWidth(readLine(deviceFolder + "model"), 16);
  d.revision = fixedWidth(readLine(deviceFolder + "rev"), 4);
  d.deviceType = type;
  return d;
}

// The entry names of a folder in name order (none when it cannot be read).
std::vector<std::string> sortedNames(const std::string& folder) {
  std::vector<std::string> names;
  DirectoryListing listing;
  DirectoryEntry entry;
  if (listing.open(folder))
    while (listing.next(entry)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A folder that cannot be opened counts as empty, so a disk without a holders folder is not held.
bool hasEntries(const std::string& folder) {
  DirectoryListing listing;
  DirectoryEntry entry;
  return listing.open(folder) && listing.next(entry);
}

// The device names of every mounted block device, links in /dev resolved.
std::set<std::string> mountedDeviceNames(const std::string& mountTable) {
  std::set<std::string> names;
  for (const MountEntry& m : readMountTable(mountTable)) {
    // Sources such as proc name no device node and are skipped.
    if (m.device.rfind("/dev/", 0) != 0) continue;
    std::string device = m.device;
    // Given a null buffer, realpath allocates the result, hence the free. When it fails, the path
    // stays as the mount table has it.
    if (char* real = ::realpath(device.c_str(), nullptr)) {
      device = real;
      std::free(real);
    }
    const size_t slash = device.rfind('/');
    // Only the last path part is kept, since that is the form of the names under class/block:
    // "/dev/sda1" becomes "sda1". The prefix test above guarantees a slash.
    names.insert(device.substr(slash + 1));
  }
  return names;
}

}  // namespace

std::vector<ScsiDeviceEntry> listScsiDevices(const std::string& sysRoot,
                                             const std::string& mountTable) {
  const std::string blockFolder = sysRoot + "/class/block/";
  const std::set<std::string> mounted = mountedDeviceNames(mountTable);

  std::vector<ScsiDeviceEntry> devices;
  for (const std::string& name : sortedNames(blockFolder)) {
    const std::string base = blockFolder + name + "/";
    if (entryExists(base + "partition")) continue;  // partitions are seen through their disk
    const std::string typeText = readLine(base + "device/type");
    if (typeText.empty()) continue;  // not a SCSI device
    const int type = std::atoi(typeText.c_str());
    // Only disks go through the in-use test below; a CD-ROM drive is listed even while its disc is
    // mounted.
    if (type != 0 && type != 5) continue;
    if (type == 0) {
      // A disk in use: the disk or one of its partitions mounted or held by another device.
      bool inUse = mounted.count(name) != 0 || hasEntries(base + "holders");
      DirectoryListing parts;
      DirectoryEntry part;
      // Partitions are subfolders of their disk's folder, so this scan finds them without going
      // through the whole block list again.
      if (!inUse && parts.open(base)) {
        while (parts.next(part)) {
          const std::string partBase = base + part.name + "/";
          // The folder also holds entries that are no partitions. One counts only when its name
          // starts with the disk's, as "sda1" does with "sda", and it has a partition file.
          if (part.name.rfind(name, 0) != 0 || !entryExists(partBase + "partition")) continue;
          if (mounted.count(part.name) != 0 || hasEntries(partBase + "holders")) {
            inUse = true;
            break;
          }
        }
      }
      if (inUse) continue;
    }
    devices.push_back(deviceEntry(name, base + "device/", type));
  }

  // Generic nodes of devices that have no block device (no sr or sd driver bound); a device
  // with one is listed (or left out) through that block device above.
  const std::string genericFolder = sysRoot + "/class/scsi_generic/";
  for (const std::string& name : sortedNames(genericFolder)) {
    const std::string base = genericFolder + name + "/device/";
    if (hasEntries(base + "block")) continue;
    const std::string typeText = readLine(base + "type");
    // A missing type must not reach atoi, which returns 0 for empty text and would make the node a
    // disk.
    const int type = typeText.empty() ? -1 : std::atoi(typeText.c_str());
    if (type != 0 && type != 5) continue;
    devices.push_back(deviceEntry(name, base, type));
  }
  return devices;
}

}  // namespace platform
