// The drive layer of the disc import: the drives that can hold a sampler medium, the current
// drive, and byte-range reads of its medium.
//
// Two kinds of drive stand behind the reads: real drives (CD-ROMs, and disks of which nothing is
// mounted) found in sysfs and read through SCSI pass-through (platform/ScsiPassThrough.h), and
// disc-image files, raw byte-for-byte copies of a medium read in 2048-byte blocks. The image
// files are those named in the settings "DiscImage1" to "DiscImage8" and in the environment
// variable QUORBEL_DISC_IMAGES (paths separated by ':').
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace akai {

// The error a request without a current drive leaves pending.
constexpr int kPendingNoDrive = 8;
// The block size of image drives.
constexpr uint32_t kImageBlockSize = 2048;
// Whole blocks read straight into the caller's buffer by one request of ReadBytes.
constexpr uint32_t kMaxBlocksPerRead = 32;

enum class DriveKind { scsi, image };

// One drive of the list.
struct RawDriveInfo {
  uint32_t blockSize = 0;     // the logical block length; 0 until learnt
  uint64_t blockCount = 0;    // the medium's blocks, learnt with the block size
  std::string vendor;         // 8 characters (INQUIRY bytes 8 to 15), trailing blanks kept
  std::string product;        // 16 characters
  std::string revision;       // 4 characters
  uint32_t adapter = 255;     // pass-through drives carry no adapter address
  uint32_t target = 255;
  uint32_t unit = 255;
  uint32_t deviceType = 5;    // 0 direct access, 5 CD-ROM
  uint8_t letter = 0;         // no drive letters here
  std::string devicePath;     // the node or image file opened for requests
  DriveKind kind = DriveKind::scsi;
};

// An open drive: the reads of one drive kind.
class IRawDrive {
 public:
  virtual ~IRawDrive() = default;
  // The block size and the number of blocks of the medium; false when unknown.
  virtual bool ReadCapacity(uint32_t& blockSize, uint64_t& blockCount) = 0;
  // `count` blocks of `blockSize` bytes at the address; true only when all were read.
  virtual bool ReadBlocks(uint32_t blockAddress, void* buffer, uint32_t count,
                          uint32_t blockSize) = 0;
};

// Opens a drive of the list for reading; null when it cannot be opened.
std::unique_ptr<IRawDrive> OpenRawDrive(const RawDriveInfo& drive);

class RawDriveAccess {
 public:
  RawDriveAccess();
  virtual ~RawDriveAccess();
  RawDriveAccess(const RawDriveAccess&) = delete;
  RawDriveAccess& operator=(const RawDriveAccess&) = delete;

  // Builds the drive list once: the real drives of sysfs that can be opened (one per vendor,
  // product and revision), then one drive per image file that can be opened. Always true: the
  // layer is usable on every system, an empty list included.
  bool EnumerateDrives();
  bool IsEnumerated() const { return mEnumerated; }
  // Adds a drive to the list (the enumeration uses it for every drive it finds).
  void AddDrive(const RawDriveInfo& drive) { mDrives.push_back(drive); }
  const std::vector<RawDriveInfo>& Drives() const { return mDrives; }

  // Makes drive `index` the current drive; an index outside the list leaves none. A change of
  // drive closes the open device.
  void SelectDrive(int index);
  bool IsDriveSelected() const { return mDriveSelected; }
  int CurrentDrive() const { return mCurrent; }
  // True when the current drive differs from the drive whose partitions are held.
  bool DriveChanged() const { return mCurrent != mScanned; }
  // Notes the current drive as the scanned one and closes the open device.
  void MarkScanned();

  // Learns the current drive's block size (and its block count); 0 when it cannot.
  uint32_t ReadCapacity();
  // One read of `count` blocks at the address; true on success.
  bool ReadBlocks(uint32_t blockAddress, void* buffer, uint32_t count);
  // `length` bytes from `offset` of the medium; true only when the whole range was read.
  bool ReadBytes(void* buffer, uint32_t length, uint64_t offset);
  // The size of the current medium in bytes; 0 when unknown.
  uint64_t MediumSize();
  // True when the first 4096 bytes carry the sampler signature.
  bool HasAkaiSignature();

  int PendingError() const { return mPendingError; }
  void ClearPendingError() { mPendingError = 0; }
  // While set, a failed request is given up without asking the user. This layer never asks:
  // the retry prompt stays off, so the flag is only kept for its callers.
  int Quiet() const { return mQuiet; }
  void SetQuiet(int quiet) { mQuiet = quiet; }

 protected:
  // Opens the current drive for requests (tests wrap the drive to see its reads).
  virtual std::unique_ptr<IRawDrive> Open(const RawDriveInfo& drive) { return OpenRawDrive(drive); }

 private:
  RawDriveInfo* Current();
  IRawDrive* Device();
  void CloseDevice() { mDevice.reset(); }

  std::vector<RawDriveInfo> mDrives;
  bool mEnumerated = false;
  int mCurrent = -1;
  int mScanned = -1;
  bool mDriveSelected = false;
  int mQuiet = 1;
  int mPendingError = 0;
  std::unique_ptr<IRawDrive> mDevice;
  std::vector<uint8_t> mBounce;
};

// The image files named in the settings and in QUORBEL_DISC_IMAGES, in that order.
std::vector<std::string> ConfiguredDiscImages();

}  // namespace akai
