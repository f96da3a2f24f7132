/*
 * Exercises the SCSI requests without a drive and the device list without the real sysfs. The
 * ioctl hook is a plain function pointer that can carry no object, so the fake reaches its device
 * through a global, which the fixture points at a fresh device for each test. A test sets the
 * reply, sense data and status fields, sends requests and then looks at the result or at the
 * recorded headers and commands. The list test instead builds a folder tree and a mount table in
 * the temporary folder and passes their paths in.
 */
#include "platform/ScsiPassThrough.h"

#include <scsi/sg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

// The fake device: records every request and answers as told.
struct FakeDevice {
  // The command bytes are copied out because the header points at a local array of execute(), gone
  // once the call returns.
  std::vector<std::vector<uint8_t>> commands;
  // Copied as they came in, before the answer fields are filled. The pointers inside are stale
  // after the request, so tests may look only at the plain values.
  std::vector<sg_io_hdr_t> headers;
  // A negative value makes the ioctl fail with `error` as errno; otherwise the fields below form
  // the answer.
  int result = 0;
  int error = 0;
  std::vector<uint8_t> reply;   // data copied into the transfer buffer
  std::vector<uint8_t> sense;   // sense data written back
  unsigned char status = 0;
  unsigned short hostStatus = 0;
  int resid = 0;
};
FakeDevice* gDevice = nullptr;

int fakeIoctl(int descriptor, unsigned long request, void* argument) {
  // The comma expression sets errno first and then returns -1, as a real ioctl reports failure.
  if (request != SG_IO) return errno = EINVAL, -1;
  auto* h = static_cast<sg_io_hdr_t*>(argument);
  // Recorded before the failure check, so a request that is told to fail still counts as sent.
  gDevice->headers.push_back(*h);
  gDevice->commands.emplace_back(h->cmdp, h->cmdp + h->cmd_len);
  if (gDevice->result < 0) return errno = gDevice->error, -1;
  if (!gDevice->reply.empty())
    std::memcpy(h->dxferp, gDevice->reply.data(), std::min<size_t>(gDevice->reply.size(), h->dxfer_len));
  if (!gDevice->sense.empty())
    std::memcpy(h->sbp, gDevice->sense.data(), std::min<size_t>(gDevice->sense.size(), h->mx_sb_len));
  // With no sense set this is 0, which sends execute() to the status fields instead of the
  // decoder.
  h->sb_len_wr = static_cast<unsigned char>(gDevice->sense.size());
  h->status = gDevice->status;
  h->host_status = gDevice->hostStatus;
  h->resid = gDevice->resid;
  return 0;
}

class ScsiTest : public ::testing::Test {
 protected:
  void SetUp() override { gDevice = &device; }
  void TearDown() override { gDevice = nullptr; }
  FakeDevice device;
  ScsiPassThrough scsi{&fakeIoctl};
};

TEST_F(ScsiTest, EveryRequestCarriesTheCommandBytesDirectionTimeOutAndSenseBuffer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t dataLength;
  };
  // Compared by index with the recorded requests, so the order here must match the calls below.
  const std::vector<Case> cases = {
      {"inquiry", {0x12, 0, 0, 0, 96, 0}, 96},
      {"read capacity", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
      {"read 4 at 8", {0x28, 0, 0, 0, 0, 8, 0, 0, 4, 0}, 4 * 2048},
      {"read 255 at 0xABCDEF", {0x28, 0, 0, 0xAB, 0xCD, 0xEF, 0, 0, 255, 0}, 255 * 2048},
  };
  // Eight bytes serve even the large reads: success depends on resid, which stays 0, not on how
  // much the fake copied.
  device.reply.assign(8, 0);
  uint8_t inquiry[kScsiInquiryLength];
  uint32_t size;
  uint64_t count;
  std::vector<uint8_t> buffer(255 * 2048);
  EXPECT_TRUE(scsi.inquiry(3, inquiry).ok());
  EXPECT_TRUE(scsi.readCapacity(3, size, count).ok());
  EXPECT_TRUE(scsi.read10(3, 8, 4, 2048, buffer.data()).ok());
  EXPECT_TRUE(scsi.read10(3, 0xABCDEF, 255, 2048, buffer.data()).ok());
  ASSERT_EQ(device.commands.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Comparing whole vectors checks the command length, 6 or 10, along with the bytes.
    EXPECT_EQ(device.commands[i], cases[i].bytes);
    const sg_io_hdr_t& h = device.headers[i];
    EXPECT_EQ(h.interface_id, 'S');
    EXPECT_EQ(h.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(h.dxfer_len, cases[i].dataLength);
    EXPECT_EQ(h.timeout, 50000u);
    EXPECT_EQ(h.mx_sb_len, 24);
  }
}

TEST_F(ScsiTest, ReadOutsideTheCommandsRangeIsRefusedWithoutARequest) {
  std::vector<uint8_t> buffer(256 * 2048);
  // Each call breaks one limit by the smallest step: the first address above 24 bits, the first
  // count above one byte, then a zero count and a zero block size.
  EXPECT_EQ(scsi.read10(3, 0x1000000, 1, 2048, buffer.data()).status, ScsiStatus::badRequest);
  EXPECT_EQ(scsi.read10(3, 0, 256, 2048, buffer.data()).status, ScsiStatus::badRequest);
  EXPECT_EQ(scsi.read10(3, 0, 0, 2048, buffer.data()).status, ScsiStatus::badRequest);
  EXPECT_EQ(scsi.read10(3, 0, 1, 0, buffer.data()).status, ScsiStatus::badRequest);
  // The refusal has to come before the ioctl, so the fake must have seen nothing.
  EXPECT_TRUE(device.commands.empty());
}

TEST_F(ScsiTest, ReadCapacityIsBigEndianLastAddressAndBlockLength) {
  // The first four bytes give last address 0x40001, hence 0x40002 blocks; the other four give
  // 0x800, that is 2048 bytes per block.
  device.reply = {0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00};
  uint32_t size = 0;
  uint64_t count = 0;
  ASSERT_TRUE(scsi.readCapacity(3, size, count).ok());
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(count, 0x40002u);
}

// One device serves all the steps, so each step first undoes whatever the one before it set and
// would otherwise decide the result.
TEST_F(ScsiTest, FailuresAreReportedByKind) {
  uint32_t size;
  uint64_t count;
  device.result = -1;
  device.error = ENOTTY;
  ScsiResult r = scsi.readCapacity(3, size, count);
  EXPECT_EQ(r.status, ScsiStatus::ioctlFailed);
  EXPECT_EQ(r.systemError, ENOTTY);

  device.result = 0;
  device.reply.assign(8, 0);
  // Exactly 14 bytes, the least from which fixed sense data yields ASC and ASCQ.
  device.sense = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01};  // not ready, no medium
  device.status = 2;
  r = scsi.readCapacity(3, size, count);
  EXPECT_EQ(r.status, ScsiStatus::checkCondition);
  EXPECT_EQ(r.senseKey, 2);
  EXPECT_EQ(r.asc, 0x3A);
  EXPECT_EQ(r.ascq, 0x01);

  device.sense = {0x72, 0x03, 0x11, 0x00};  // descriptor form: medium error
  EXPECT_EQ(scsi.readCapacity(3, size, count).senseKey, 3);

  // Three bytes are just enough for the key, the shortest fixed form that is decoded.
  device.sense = {0x70, 0, 0x01};  // recovered error: the data is good
  device.status = 0;
  EXPECT_TRUE(scsi.readCapacity(3, size, count).ok());

  // Sense data would be judged first, so it has to go before the host status can matter.
  device.sense.clear();
  device.hostStatus = 1;  // no connection
  EXPECT_EQ(scsi.readCapacity(3, size, count).status, ScsiStatus::transportError);

  device.hostStatus = 0;
  // 8 bytes asked for less 4 missing leaves 4, below the 8 that readCapacity() needs.
  device.resid = 4;  // half the capacity data
  EXPECT_EQ(scsi.readCapacity(3, size, count).status, ScsiStatus::shortTransfer);
}

TEST(ScsiDevice, AMissingNodeCannotBeOpened) {
  EXPECT_EQ(openScsiDevice("/dev/no-such-drive"), -ENOENT);
  ScsiPassThrough scsi;
  uint32_t size;
  uint64_t count;
  // Goes through the real ioctl, which fails on descriptor -1 whatever hardware is present.
  EXPECT_EQ(scsi.readCapacity(-1, size, count).status, ScsiStatus::ioctlFailed);
}

// A sysfs tree of its own: a CD-ROM, a free disk, a mounted disk, a disk held by the device
// mapper, a disk of another type and a partition.
TEST(ScsiDeviceList, ListsCdRomsAndDisksNotInUse) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("scsi-sysfs-" + std::to_string(::getpid()));
  // Removes what an aborted run with the same process id may have left.
  fs::remove_all(root);
  auto device = [&](const std::string& name, const char* type, const char* vendor,
                    const char* model) {
    const fs::path d = root / "class/block" / name / "device";
    fs::create_directories(d);
    fs::create_directories(root / "class/block" / name / "holders");
    std::ofstream(d / "type") << type << "\n";
    std::ofstream(d / "vendor") << vendor << "\n";
    std::ofstream(d / "model") << model << "\n";
    std::ofstream(d / "rev") << "1.0\n";
  };
  // Made in both places where sysfs shows a partition: inside its disk's folder, where the in-use
  // check looks, and at the top level, where the list has to skip it.
  auto partition = [&](const std::string& disk, const std::string& name) {
    fs::create_directories(root / "class/block" / disk / name / "holders");
    std::ofstream(root / "class/block" / disk / name / "partition") << "1\n";
    fs::create_directories(root / "class/block" / name);
    std::ofstream(root / "class/block" / name / "partition") << "1\n";
  };
  device("sr0", "5", "VENDOR", "CD DRIVE");
  device("sda", "0", "ATA", "SYSTEM DISK");
  partition("sda", "sda1");
  device("sdb", "0", "USB", "FREE DISK");
  partition("sdb", "sdb1");
  device("sdc", "0", "USB", "LVM DISK");
  partition("sdc", "sdc1");
  // An empty file is enough, as the check asks only whether the holders folder has an entry.
  std::ofstream(root / "class/block/sdc/sdc1/holders/dm-0") << "";
  device("st0", "1", "TAPE", "TAPE");
  // Has no device/type file, so it must be passed over as no SCSI device.
  fs::create_directories(root / "class/block/loop0");
  // Generic nodes: one of sda (seen through its block device), one without a block device.
  auto generic = [&](const std::string& name, const char* type, const char* blockName) {
    const fs::path d = root / "class/scsi_generic" / name / "device";
    fs::create_directories(d);
    if (blockName != nullptr) fs::create_directories(d / "block" / blockName);
    std::ofstream(d / "type") << type << "\n";
    std::ofstream(d / "vendor") << "GEN\n";
    std::ofstream(d / "model") << name << "\n";
    std::ofstream(d / "rev") << "2\n";
  };
  generic("sg0", "0", "sda");
  generic("sg1", "5", nullptr);
  generic("sg2", "3", nullptr);  // a processor device
  // The first line puts sda in use through its partition; the second has no device node and must
  // be ignored.
  std::ofstream(root / "mounts") << "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n";

  const auto list = listScsiDevices(root.string(), (root / "mounts").string());
  // Left are sdb, sr0 and sg1: sda is mounted, sdc is held through its partition, st0 and sg2 have
  // other types, and sg0 has a block device. The generic node comes last although "sg1" sorts
  // before "sr0", because block devices are listed first.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].devicePath, "/dev/sdb");
  EXPECT_EQ(list[0].deviceType, 0);
  EXPECT_EQ(list[0].vendor, "USB     ");
  EXPECT_EQ(list[0].product, "FREE DISK       ");
  EXPECT_EQ(list[0].revision, "1.0 ");
  EXPECT_EQ(list[1].devicePath, "/dev/sr0");
  EXPECT_EQ(list[1].deviceType, 5);
  EXPECT_EQ(list[2].devicePath, "/dev/sg1");
  EXPECT_EQ(list[2].product, "sg1             ");
  fs::remove_all(root);

  EXPECT_TRUE(listScsiDevices("/no/such/sysfs", "/no/such/mounts").empty());
}

}  // namespace
}  // namespace platform
