// The drive layer: drive list, current drive, byte-range reads.
#include "akai/RawDriveAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "akai/AkaiFormat.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/ScsiPassThrough.h"
#include "qb/Settings.h"

namespace akai {
namespace {

constexpr int kImageSettingCount = 8;
// ReadCapacity accepts both bounds themselves and refuses 255 or 65537. The upper one keeps the
// bounce block at 64 KiB at most, and 32 blocks of 65536 bytes make 2 MiB, so the byte counts in
// ReadBytes fit 32 bits.
constexpr uint32_t kMinBlockSize = 256;
constexpr uint32_t kMaxBlockSize = 65536;
constexpr size_t kImageProductLength = 16;

// A disc-image file: a raw copy of the medium, read in 2048-byte blocks. A partial last block
// cannot be read.
class ImageDrive : public IRawDrive {
 public:
  // Takes over the descriptor, which the destructor closes. The size is the one found at opening
  // and is not measured again.
  explicit ImageDrive(int fd, uint64_t size) : mFd(fd), mSize(size) {}
  ~ImageDrive() override { ::close(mFd); }

  bool ReadCapacity(uint32_t& blockSize, uint64_t& blockCount) override {
    blockSize = kImageBlockSize;
    // The division drops a partial last block: 20580 bytes give 10 blocks.
    blockCount = mSize / kImageBlockSize;
    return true;
  }

  bool ReadBlocks(uint32_t blockAddress, void* buffer, uint32_t count,
                  uint32_t blockSize) override {
    const uint64_t offset = uint64_t{blockAddress} * blockSize;
    const uint64_t length = uint64_t{count} * blockSize;
    // The offset is tested first so that the subtraction cannot wrap below zero. A request for no
    // blocks counts as a failure.
    if (count == 0 || offset > mSize || length > mSize - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    // pread may deliver fewer bytes than asked for, so the loop goes on from where it stopped
    // until the whole length is there. An interrupted call is simply repeated.
    while (done < length) {
      const ssize_t n = ::pread(mFd, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // an error, or the file became shorter
      done += static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int mFd;
  uint64_t mSize;
};

// A real drive through SCSI pass-through.
class ScsiDrive : public IRawDrive {
 public:
  // Takes over the open descriptor and closes it with the object.
  explicit ScsiDrive(int fd) : mFd(fd) {}
  ~ScsiDrive() override { ::close(mFd); }

  bool ReadCapacity(uint32_t& blockSize, uint64_t& blockCount) override {
    return Check(mScsi.readCapacity(mFd, blockSize, blockCount), "READ CAPACITY");
  }
  bool ReadBlocks(uint32_t blockAddress, void* buffer, uint32_t count,
                  uint32_t blockSize) override {
    return Check(mScsi.read10(mFd, blockAddress, count, blockSize, buffer), "READ(10)");
  }

 private:
  // Traces a failed request with its cause (no medium, a read error and the like).
  bool Check(const platform::ScsiResult& r, const char* command) {
    if (r.ok()) return true;
    char text[160];
    std::snprintf(text, sizeof text, "disc drive: %s failed (status %d, errno %d, sense %X/%02X/%02X)",
                  command, static_cast<int>(r.status), r.systemError, r.senseKey, r.asc, r.ascq);
    platform::debugOutput(text);
    return false;
  }

  int mFd;
  platform::ScsiPassThrough mScsi;
};

// Returns null with errno set to the cause, which OpenRawDrive needs for its trace.
std::unique_ptr<IRawDrive> OpenImage(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Seeking to the end gives the length of a block device too, where st_size is 0. The position
  // left behind does not matter, as pread takes its own offset.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  // A directory can be opened read-only without an error, so it has to be refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || end < 0) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    // close may overwrite errno, so the cause is put back after it.
    errno = error;
    return nullptr;
  }
  return std::make_unique<ImageDrive>(fd, static_cast<uint64_t>(end));
}

// Copies exactly `length` bytes, blanks included; INQUIRY fields have no terminating zero.
std::string Text(const uint8_t* bytes, size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The descriptor or image passes into the returned object, so dropping the pointer closes the
// drive.
std::unique_ptr<IRawDrive> OpenRawDrive(const RawDriveInfo& drive) {
  std::unique_ptr<IRawDrive> opened;
  if (drive.kind == DriveKind::image) {
    opened = OpenImage(drive.devicePath);
  } else if (const int fd = platform::openScsiDevice(drive.devicePath); fd >= 0) {
    opened = std::make_unique<ScsiDrive>(fd);
  }
  if (!opened) {
    platform::debugOutput("disc drive: cannot open " + drive.devicePath + ": " +
                          platform::lastErrorText());
  }
  return opened;
}

// Lists names only: missing files, folders and repeated paths stay in, and EnumerateDrives sorts
// them out. Without settings only the environment variable counts.
std::vector<std::string> ConfiguredDiscImages() {
  std::vector<std::string> paths;
  if (VM::QB::gSettings != nullptr) {
    for (int i = 1; i <= kImageSettingCount; ++i) {
      const std::string name = "DiscImage" + std::to_string(i);
      std::string path;
      if (VM::QB::gSettings->getString(name.c_str(), "", path, VM::QB::kReadUserThenMachine) &&
          !path.empty())
        paths.push_back(path);
    }
  }
  if (const char* env = std::getenv("QUORBEL_DISC_IMAGES")) {
    std::string list = env;
    size_t start = 0;
    // Empty parts are skipped. "b::a" gives "b" (0 to 1), nothing at 2, then "a" (3 to the end at
    // 4); start becomes 5 and the loop ends.
    while (start <= list.size()) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) paths.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  return paths;
}

RawDriveAccess::RawDriveAccess() = default;
RawDriveAccess::~RawDriveAccess() = default;

bool RawDriveAccess::EnumerateDrives() {
  if (mEnumerated) return true;
  // Set before the search, so a later call returns at once even when nothing was found, and images
  // configured afterwards are not picked up.
  mEnumerated = true;
  platform::ScsiPassThrough scsi;
  for (const platform::ScsiDeviceEntry& entry :
       platform::listScsiDevices("/sys", platform::defaultMountTable())) {
    const int fd = platform::openScsiDevice(entry.devicePath);
    if (fd < 0) {  // no access (permissions) or gone
      // A failed opening returns the negated error number, hence the minus sign.
      platform::debugOutput("disc drive: " + entry.devicePath + " passed over: " +
                            platform::errorText(-fd));
      continue;
    }
    RawDriveInfo d;
    // The sysfs values are the fallback; a successful INQUIRY below replaces them.
    d.devicePath = entry.devicePath;
    d.vendor = entry.vendor;
    d.product = entry.product;
    d.revision = entry.revision;
    d.deviceType = static_cast<uint32_t>(entry.deviceType);
    uint8_t inquiry[platform::kScsiInquiryLength];
    if (scsi.inquiry(fd, inquiry).ok()) {
      // The low five bits of byte 0 hold the device type, the upper three the peripheral
      // qualifier: 0x85 gives 5.
      d.deviceType = inquiry[0] & 0x1F;
      d.vendor = Text(inquiry + 8, 8);
      d.product = Text(inquiry + 16, 16);
      d.revision = Text(inquiry + 32, 4);
    }
    ::close(fd);
    // Tested after the INQUIRY, because its answer may have changed the type.
    if (d.deviceType != 0 && d.deviceType != 5) continue;
    const bool known = std::any_of(mDrives.begin(), mDrives.end(), [&](const RawDriveInfo& o) {
      return o.vendor == d.vendor && o.product == d.product && o.revision == d.revision;
    });
    if (!known) AddDrive(d);
  }
  for (const std::string& path : ConfiguredDiscImages()) {
    const std::string native = platform::nativePath(path).value_or(path);
    const bool known = std::any_of(mDrives.begin(), mDrives.end(), [&](const RawDriveInfo& o) {
      return o.kind == DriveKind::image && platform::isSameEntry(o.devicePath, native);
    });
    // The image is opened only as a trial: the temporary drive closes its file again within this
    // statement, and Device() opens it anew at the first request.
    if (known || !OpenImage(native)) continue;
    RawDriveInfo d;
    d.kind = DriveKind::image;
    d.devicePath = native;
    // Eight characters, blanks kept, as a drive's inquiry gives them: the drive's name keeps the
    // vendor apart from the image's name.
    d.vendor = "IMAGE   ";
    d.product = BaseName(native).substr(0, kImageProductLength);
    d.deviceType = 5;
    AddDrive(d);
  }
  return true;
}

void RawDriveAccess::SelectDrive(int index) {
  const int next = index >= 0 && static_cast<size_t>(index) < mDrives.size() ? index : -1;
  // The open device belongs to the old drive; if it stayed, Device() would hand it out for the new
  // one. Selecting the same drive again keeps it open.
  if (next != mCurrent) CloseDevice();
  mCurrent = next;
  mDriveSelected = true;
}

void RawDriveAccess::MarkScanned() {
  mScanned = mCurrent;
  CloseDevice();
}

// The pointer leads into mDrives, so it must not be kept across AddDrive, which may move the
// entries.
RawDriveInfo* RawDriveAccess::Current() {
  if (mCurrent < 0) {
    mPendingError = kPendingNoDrive;
    return nullptr;
  }
  return &mDrives[static_cast<size_t>(mCurrent)];
}

// Opens the device at the first request and keeps it. A failed opening is not remembered, so the
// next request tries again.
IRawDrive* RawDriveAccess::Device() {
  if (!mDevice && Current() != nullptr) mDevice = Open(*Current());
  return mDevice.get();
}

uint32_t RawDriveAccess::ReadCapacity() {
  RawDriveInfo* drive = Current();
  if (drive == nullptr) return 0;
  // The learnt size lives in the list entry, so it outlasts the closing of the device. A failure
  // leaves it 0 and the next call asks again.
  if (drive->blockSize != 0) return drive->blockSize;
  IRawDrive* device = Device();
  uint32_t size = 0;
  uint64_t count = 0;
  if (device == nullptr || !device->ReadCapacity(size, count)) return 0;
  // A block size a device cannot have would size the bounce block from a bad answer.
  if (size < kMinBlockSize || size > kMaxBlockSize) {
    platform::debugOutput("disc drive: " + drive->devicePath + " reports a block size of " +
                          std::to_string(size) + " bytes");
    return 0;
  }
  drive->blockSize = size;
  drive->blockCount = count;
  return size;
}

bool RawDriveAccess::ReadBlocks(uint32_t blockAddress, void* buffer, uint32_t count) {
  if (Current() == nullptr) return false;
  // Cleared only after the drive check, so that error 8 of a missing drive stays pending.
  mPendingError = 0;
  const uint32_t size = ReadCapacity();
  if (size == 0) return false;
  IRawDrive* device = Device();
  return device != nullptr && device->ReadBlocks(blockAddress, buffer, count, size);
}

// Splits the range at block borders. With 2048-byte blocks, 6000 bytes from 1000 take 1048 bytes
// of block 0 through the bounce block, 4096 bytes of blocks 1 and 2 directly, and the last 856
// bytes from block 3 through the bounce block. After a failure the buffer may already be partly
// filled.
bool RawDriveAccess::ReadBytes(void* buffer, uint32_t length, uint64_t offset) {
  if (Current() == nullptr) return false;
  const uint32_t size = ReadCapacity();
  if (size == 0) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t position = offset;
  uint32_t remaining = length;
  while (remaining > 0) {
    const uint64_t block = position / size;
    const uint32_t within = static_cast<uint32_t>(position % size);
    // Block addresses have 32 bits; without this test the cast would wrap to a wrong block.
    if (block > UINT32_MAX) return false;
    uint32_t done;
    if (within != 0 || remaining < size) {
      // A partial block goes through the bounce block, read once.
      mBounce.resize(size);
      if (!ReadBlocks(static_cast<uint32_t>(block), mBounce.data(), 1)) return false;
      done = std::min(size - within, remaining);
      std::memcpy(out, mBounce.data() + within, done);
    } else {
      // At least 1 here, since a full block remains: 34 blocks go as 32 and then 2.
      const uint32_t whole = std::min(remaining / size, kMaxBlocksPerRead);
      if (!ReadBlocks(static_cast<uint32_t>(block), out, whole)) return false;
      done = whole * size;
    }
    out += done;
    position += done;
    remaining -= done;
  }
  return true;
}

uint64_t RawDriveAccess::MediumSize() {
  const uint32_t size = ReadCapacity();
  // A size other than 0 proves that there is a current drive, so Current() is not null. The
  // product is formed in 64 bits.
  return size == 0 ? 0 : uint64_t{size} * Current()->blockCount;
}

bool RawDriveAccess::HasAkaiSignature() {
  uint8_t head[kAkaiSignatureReadLength];
  const bool read = ReadBytes(head, sizeof head, 0);
  // A probe leaves no error behind, not even that of a missing drive, so the result is saved
  // first.
  ClearPendingError();
  return read && AkaiSignatureDifferences(head) <= kAkaiSignatureTolerance;
}

}  // namespace akai
