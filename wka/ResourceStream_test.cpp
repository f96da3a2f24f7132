// Tests of resource streams: opening on the entry module, reads and seeks against the states,
// and writes that change nothing.
#include "wka/ResourceStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "wka/Module.h"

namespace {

std::uint8_t kPm[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const platform::ResourceEntry kEntries[] = {{"PM", 101u, kPm, sizeof kPm}};
const platform::ResourceModule kModule{kEntries, 1, nullptr, 0};

struct Module : VM::WKA::AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

using Stream = std::unique_ptr<VM::WKA::ResourceStream>;

TEST(ResourceStream, OpensOnTheEntryModuleByTheLowSixteenBitsOfTheId) {
  Module module;
  VM::WKA::SetInstance(&kModule);
  for (std::uint32_t id : {101u, 65637u}) {
    Stream s(VM::WKA::Module::openResource(id, "PM", 1));
    ASSERT_TRUE(s) << id;
    EXPECT_EQ(s->byteOrder(), 1);
    EXPECT_EQ(s->readUInt8(), 1);
  }
  EXPECT_EQ(VM::WKA::Module::openResource(102, "PM", 1), nullptr);
  EXPECT_EQ(VM::WKA::Module::openResource(101, "PICTURE", 1), nullptr);
  EXPECT_EQ(VM::WKA::Module::openResource(101, nullptr, 1), nullptr);
  Stream swapped(VM::WKA::Module::openResource(101, "PM", 0));
  EXPECT_EQ(swapped->readUInt16(), 0x0102);
}

TEST(ResourceStream, WithoutAnInstanceTheProgramsOwnResourcesAreRead) {
  // The program carries its embedded ensemble as PM 101.
  Stream s(VM::WKA::Module::openResource(101, "PM", 1));
  ASSERT_TRUE(s);
  s->storage()->seek(-1, 2);
  EXPECT_GT(s->storage()->tell(), 0);
}

TEST(ResourceStream, ReadsAndSeeksFollowTheStates) {
  struct Step {
    enum Op { kRead, kSeek } op;
    int a, b;       // read: count; seek: offset, origin
    int result;     // read: bytes; seek: position after
    int state;
  };
  const Step steps[] = {
      {Step::kRead, 3, 0, 3, 1},
      {Step::kRead, 7, 0, 7, 2},    // reaches the end exactly
      {Step::kSeek, -4, 2, 6, 2},   // a valid seek keeps the state
      {Step::kRead, 10, 0, 4, 3},   // 4 left of 10 asked: the 4, then the error
      {Step::kRead, 1, 0, 0, 3},    // nothing after an error
      {Step::kSeek, -2, 1, 10, 3},  // a relative seek after an error is ignored
      {Step::kSeek, 2, 0, 2, 1},    // an absolute one moves and ends the error
      {Step::kSeek, 10, 0, 2, 3},   // outside 0..size-1: refused
      {Step::kSeek, -1, 2, 9, 1},   // from the end
      {Step::kRead, 1, 0, 1, 2},
  };
  Module module;
  VM::WKA::SetInstance(&kModule);
  Stream s(VM::WKA::Module::openResource(101, "PM", 1));
  ASSERT_TRUE(s);
  VM::QB::IStorage* storage = s->storage();
  EXPECT_EQ(storage->state(), 1);
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    std::uint8_t buffer[16] = {};
    if (step.op == Step::kRead) {
      EXPECT_EQ(static_cast<int>(storage->read(buffer, step.a)), step.result);
    } else {
      storage->seek(step.a, step.b);
      EXPECT_EQ(storage->tell(), step.result);
    }
    EXPECT_EQ(storage->state(), step.state);
  }
}

TEST(ResourceStream, AWriteChangesNoByteAndAClosedStorageTellsMinusOne) {
  Module module;
  VM::WKA::SetInstance(&kModule);
  Stream s(VM::WKA::Module::openResource(101, "PM", 1));
  ASSERT_TRUE(s);
  const std::uint8_t junk[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(s->storage()->write(junk, 4), 0u);
  EXPECT_EQ(s->writeBytes(junk, 4), 0u);
  EXPECT_EQ(kPm[0], 1);
  EXPECT_EQ(kPm[3], 4);
  EXPECT_EQ(s->storage()->tell(), 0);
  EXPECT_EQ(s->readUInt32(), 0x04030201u);
  s->resource().close();
  EXPECT_EQ(s->storage()->tell(), -1);
  EXPECT_FALSE(s->storage()->isOpen());
  VM::WKA::ResourceStorage never;
  EXPECT_EQ(never.tell(), -1);
}

}  // namespace
