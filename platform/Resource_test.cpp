// Tests of the resource look-up by type and id and of the string table.
#include "platform/Resource.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::uint8_t kPm[] = {1, 2, 3, 4, 5};
const std::uint8_t kFrm[] = {9};
// Must stay sorted by type, then id, because the look-up is a binary search. The sizes 1, 2 and 5
// differ, so a size alone tells which entry was found.
const platform::ResourceEntry kEntries[] = {
    {"FRM", 7u, kFrm, 1},
    {"PM", 1u, kPm, 2},
    {"PM", 101u, kPm, 5},
};
// The explicit length 3 keeps the zero byte inside the text; a length taken by strlen would stop
// after "x".
const platform::StringEntry kStrings[] = {{3u, "x\0y", 3}, {20000u, "Name", 4}};
const platform::ResourceModule kModule{kEntries, 3, kStrings, 2};

TEST(Resource, FindByTypeAndId) {
  auto pm = platform::findResource(&kModule, "PM", 101);
  ASSERT_TRUE(pm);
  EXPECT_EQ(pm->size(), 5u);
  EXPECT_EQ(platform::findResource(&kModule, "PM", 1)->size(), 2u);
  EXPECT_EQ(platform::findResource(&kModule, "FRM", 7)->size(), 1u);
  EXPECT_FALSE(platform::findResource(&kModule, "PM", 2));
  EXPECT_FALSE(platform::findResource(&kModule, "FRM", 101));
  // A prefix and an extension of an existing type name must both miss: the whole name is compared.
  EXPECT_FALSE(platform::findResource(&kModule, "P", 101));
  EXPECT_FALSE(platform::findResource(&kModule, "PMX", 101));
  EXPECT_FALSE(platform::findResource(nullptr, "PM", 101));
  // Only the low 16 bits of an id count.
  EXPECT_EQ(platform::findResource(&kModule, "PM", 0x10000u + 101)->size(), 5u);
}

TEST(Resource, FindString) {
  auto s = platform::findString(&kModule, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, std::string_view("x\0y", 3));
  EXPECT_EQ(*platform::findString(&kModule, 20000), "Name");
  EXPECT_FALSE(platform::findString(&kModule, 4));
  EXPECT_FALSE(platform::findString(nullptr, 3));
}

TEST(Resource, InstanceModuleCanBeReplacedAndRestored) {
  const platform::ModuleHandle linked = platform::linkedResourceModule();
  // Holds only while no other test has left a replacement installed, since the slot is shared by
  // the whole process.
  EXPECT_EQ(platform::instanceModule(), linked);
  {
    // The inner block ends the scope object's life, and its destructor puts back the null that was
    // there before.
    platform::ScopedInstanceModule scope(&kModule);
    EXPECT_EQ(platform::instanceModule(), &kModule);
  }
  EXPECT_EQ(platform::instanceModule(), linked);
  // The linked table carries the string table compiled from resources/.
  EXPECT_EQ(*platform::findString(linked, 20000), "Quorbel");
}

}  // namespace
