// SCSI pass-through to CD-ROM drives and disks through the SG_IO ioctl of the sr, sd and sg
// device nodes, and the list of such devices read from sysfs. Every request reads data from the
// device; a request is a success only when the ioctl, the transport and the device's status all
// report success (sense keys "no sense" and "recovered error" count as success).
//
// A real drive can only be tried by hand: with a drive at /dev/sr0, `sg_inq /dev/sr0` and
// `sg_readcap /dev/sr0` (sg3-utils) show what INQUIRY and READ CAPACITY answer; the program then
// lists the drive when the user may open the node (group "cdrom").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Command bytes of the requests sent (all other bytes 0).
constexpr uint8_t kScsiInquiry = 0x12;          // 6-byte command, allocation length in byte 4
constexpr uint8_t kScsiReadCapacity10 = 0x25;   // 10-byte command
constexpr uint8_t kScsiRead10 = 0x28;           // 10-byte command
constexpr uint32_t kScsiInquiryLength = 96;     // INQUIRY data asked for
constexpr uint32_t kScsiRead10MaxAddress = 0xFFFFFF;  // byte 2 stays 0: 24-bit block addresses
constexpr uint32_t kScsiRead10MaxBlocks = 255;        // byte 7 stays 0: one count byte
constexpr unsigned kScsiTimeoutMs = 50000;
constexpr uint8_t kScsiSenseLength = 24;

// One command's bytes.
struct ScsiCommand {
  uint8_t bytes[16] = {};
  uint8_t length = 0;
};
ScsiCommand scsiInquiryCommand();
ScsiCommand scsiReadCapacity10Command();
// False (and the command left empty) for an address above 24 bits or a count of 0 or above 255.
bool scsiRead10Command(uint32_t blockAddress, uint32_t blockCount, ScsiCommand& out);

// Why a request failed.
enum class ScsiStatus {
  ok,
  badRequest,       // the command cannot be built (address or count out of range)
  ioctlFailed,      // the ioctl itself failed (errno kept in ScsiResult::systemError)
  transportError,   // host or driver status reported an error without sense data
  checkCondition,   // the device answered with sense data (key, ASC and ASCQ kept)
  shortTransfer,    // fewer data bytes came than the caller needs
};
struct ScsiResult {
  ScsiStatus status = ScsiStatus::ok;
  int systemError = 0;
  uint8_t senseKey = 0, asc = 0, ascq = 0;
  bool ok() const { return status == ScsiStatus::ok; }
};

// The ioctl through which requests go; tests put a fake in its place.
using ScsiIoctl = int (*)(int descriptor, unsigned long request, void* argument);
int systemIoctl(int descriptor, unsigned long request, void* argument);

// Requests to one open device node.
class ScsiPassThrough {
 public:
  explicit ScsiPassThrough(ScsiIoctl ioctlFunction = &systemIoctl) : mIoctl(ioctlFunction) {}

  // Sends one command that reads up to `length` bytes into `data`; at least `needed` bytes must
  // arrive.
  ScsiResult execute(int descriptor, const ScsiCommand& command, void* data, uint32_t length,
                     uint32_t needed);
  // INQUIRY into 96 bytes.
  ScsiResult inquiry(int descriptor, uint8_t (&data)[kScsiInquiryLength]);
  // READ CAPACITY(10): the logical block length and the number of blocks (last address + 1).
  ScsiResult readCapacity(int descriptor, uint32_t& blockSize, uint64_t& blockCount);
  // READ(10) of `count` blocks of `blockSize` bytes at the address into the buffer.
  ScsiResult read10(int descriptor, uint32_t blockAddress, uint32_t count, uint32_t blockSize,
                    void* buffer);

 private:
  ScsiIoctl mIoctl;
};

// Opens a device node for requests (read-only, non-blocking so that an empty tray opens too,
// close-on-exec): the descriptor, or -errno.
int openScsiDevice(const std::string& path);

// A CD-ROM drive or a disk as sysfs lists it.
struct ScsiDeviceEntry {
  std::string devicePath;   // "/dev/sr0"
  std::string vendor;       // sysfs texts, cut or padded with blanks to 8, 16 and 4 characters
  std::string product;
  std::string revision;
  int deviceType = -1;      // peripheral device type: 0 direct access, 5 CD-ROM
};
// The block devices of types 0 and 5 under `sysRoot` ("/sys"), in name order: CD-ROMs, and disks
// of which neither the disk nor a partition is mounted (by the mount table given) nor held by
// another device (device mapper, RAID); then the generic (sg) nodes of types 0 and 5 that have
// no block device.
std::vector<ScsiDeviceEntry> listScsiDevices(const std::string& sysRoot,
                                             const std::string& mountTable);

}  // namespace platform
