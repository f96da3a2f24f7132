// The resource cache, picture entries, picture references and loading from the resources.
#include "pxg/PictureManager.h"

#include <gtest/gtest.h>

#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;

// Pictures: 7 is 2x1 with a translucent pixel, 8 is 1x2 opaque, 9 is not TGA.
// Maps: "PM" 1 lists 7 (stored opaque, 2 frames side by side, borders) and 8; "PM" 2 has
// version 2; "PM" 3 lists 8 twice.
class PictureManagerTest : public ::testing::Test {
 protected:
  // Runs the picture manager, its entries and its references against resources built in memory.
  // SetUp() installs three pictures and three maps afresh for each test, and the test then opens a
  // manager on a map id or feeds it a byte stream directly. The checks follow pictures through
  // acquire and release: which properties come from the map, which from the pixels, how many users
  // are counted and what is written back.
  void SetUp() override {
    res.add("PICTURE", 7, test::Tga(2, 1, {0xFF102030u, 0x80405060u}));
    res.add("PICTURE", 8, test::Tga(1, 2, {0xFF000001u, 0xFF000002u}));
    res.add("PICTURE", 9, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', 0, 0, 0, 0, 0, 0, 0});
    res.add("PM", 1, map1());
    res.add("PM", 2, Bytes().u32(2).u32(5).data);
    res.add("PM", 3, Bytes().u32(3).u32(2).u32(8).properties(1, 1, 3, 0).u32(8).properties(0, 1, 4, 0).data);
    res.install();
  }
  // Version 3 and a count of 2, then an id and a properties record for each picture. Picture 7 has
  // orientation 2, 2 frames, border flags 3 and a left border of 1. The write test compares
  // against these same bytes.
  static std::vector<uint8_t> map1() {
    return Bytes().u32(3).u32(2).u32(7).properties(0, 2, 2, 3, 0, 0, 1, 0).u32(8).properties(0, 1, 1, 0).data;
  }
  test::TestResources res;
};

TEST_F(PictureManagerTest, MapsOpenWithTheirEntriesAndMissingMapsFail) {
  PictureManager zero;
  // The resources hold no "PM" 0, yet set 0 opens as an empty manager; the equally absent set 4
  // below fails.
  EXPECT_TRUE(zero.open(0));
  EXPECT_TRUE(zero.isOpen());
  EXPECT_TRUE(zero.entries().empty());
  ASSERT_NE(zero.acquire(8, 0), nullptr);  // any id still loads

  PictureManager one;
  ASSERT_TRUE(one.open(1));
  ASSERT_EQ(one.entries().size(), 2u);
  const DETAIL::PictureEntry* e = one.findEntry(7);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->pendingProperties);
  EXPECT_EQ(e->orientation(), 2u);
  EXPECT_EQ(e->frameCount(), 2u);
  EXPECT_EQ(e->borderFlags(), 3u);
  EXPECT_EQ(e->leftBorder(), 1);

  PictureManager missing;
  EXPECT_FALSE(missing.open(4));
  EXPECT_FALSE(missing.isOpen());

  PictureManager old;
  EXPECT_TRUE(old.open(2));  // a version below 3: no entries
  EXPECT_TRUE(old.entries().empty());

  PictureManager twice;
  ASSERT_TRUE(twice.open(3));  // a repeated id reads into the same entry
  ASSERT_EQ(twice.entries().size(), 1u);
  // The second record for id 8 has 4 frames and the first 3, so the later one wins.
  EXPECT_EQ(twice.findEntry(8)->frameCount(), 4u);
}

TEST_F(PictureManagerTest, AMapCutAtAnyLengthGivesAnEmptyManager) {
  const std::vector<uint8_t> full = map1();
  // Stops one byte short of the full map. With 33-byte records the map is 8 + 2 * 37 = 82 bytes,
  // so a cut at 45 holds a complete first entry, and that one must be dropped too.
  for (size_t n = 0; n < full.size(); ++n) {
    PictureManager m;
    test::ReadStream s(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
    EXPECT_TRUE(m.readMap(*s)) << n;
    EXPECT_TRUE(m.isOpen());
    EXPECT_TRUE(m.entries().empty()) << n;
  }
}

TEST_F(PictureManagerTest, TheMapIsWrittenAsItWasRead) {
  PictureManager m;
  ASSERT_TRUE(m.open(1));
  test::WriteStream out;
  EXPECT_TRUE(m.writeMap(*out));
  EXPECT_EQ(out.bytes(), map1());
}

TEST_F(PictureManagerTest, PicturesAreSharedAndFreedWithTheirLastUser) {
  PictureManager m;
  ASSERT_TRUE(m.open(1));
  WKA::Picture* a = m.acquire(8, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width(), 1);
  EXPECT_EQ(a->height(), 2);
  EXPECT_EQ(a->pixel(0, 1), 0xFF000002u);
  EXPECT_EQ(m.acquire(8, 0), a);
  // Two acquires are outstanding, so the first release leaves a user and returns false; the second
  // one frees the picture and returns true.
  EXPECT_FALSE(m.release(8));
  EXPECT_EQ(m.findEntry(8)->resource(), a);
  EXPECT_TRUE(m.release(8));
  EXPECT_EQ(m.findEntry(8)->resource(), nullptr);  // deleted; the entry stays
  EXPECT_EQ(m.findEntry(8)->useCount(), 0u);
  EXPECT_TRUE(m.release(8));  // more releases than acquires keep the count at 0
  EXPECT_EQ(m.findEntry(8)->useCount(), 0u);

  EXPECT_TRUE(m.release(1234));  // never seen: nothing changes
  EXPECT_EQ(m.findEntry(1234), nullptr);

  m.close();
  EXPECT_FALSE(m.isOpen());
  EXPECT_TRUE(m.entries().empty());
}

TEST_F(PictureManagerTest, StoredPropertiesWinAndUnlistedPicturesTakeAlphaFromTheirPixels) {
  PictureManager listed;
  ASSERT_TRUE(listed.open(1));
  WKA::Picture* p = listed.acquire(7, 0);
  ASSERT_NE(p, nullptr);
  // Picture 7 has a pixel with alpha 0x80, so detection would have given true here.
  EXPECT_FALSE(p->transparent());  // stored opaque; the loader did not look
  EXPECT_EQ(p->orientation(), 2u);
  EXPECT_EQ(p->frameCount(), 2u);
  EXPECT_EQ(p->borderFlags(), 3u);
  EXPECT_EQ(p->leftBorder(), 1);
  // The picture is 2 pixels wide and holds 2 frames side by side, which makes each frame 1 wide.
  EXPECT_EQ(p->getFrameWidth(), 1);

  PictureManager unlisted;
  ASSERT_TRUE(unlisted.open(0));
  WKA::Picture* q = unlisted.acquire(7, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->transparent());
  const DETAIL::PictureEntry* e = unlisted.findEntry(7);
  EXPECT_FALSE(e->pendingProperties);
  EXPECT_TRUE(e->transparent());
  // Only the alpha flag is taken from the pixels; the frame count and orientation stay at the
  // entry's defaults.
  EXPECT_EQ(q->frameCount(), 0u);
  EXPECT_EQ(q->orientation(), 1u);
  // The detected flag stays with the entry for the next load.
  EXPECT_TRUE(unlisted.release(7));
  // This is a second load, as the release above freed the picture. The entry is no longer pending,
  // so the flag now comes from the entry.
  EXPECT_TRUE(unlisted.acquire(7, 0)->transparent());
}

TEST_F(PictureManagerTest, EntrySettersReachTheLoadedPicture) {
  PictureManager m;
  ASSERT_TRUE(m.open(1));
  WKA::Picture* p = m.acquire(8, 0);
  DETAIL::PictureEntry* e = m.findEntry(8);
  e->setTransparent(true);
  e->setFramesSideBySide(true);
  e->setFrameCount(2);
  e->setTopBottomBorders(true);
  e->setTopBorder(1);
  e->setRightBorder(3);
  EXPECT_TRUE(p->transparent());
  // Orientation 2 is the effect of setFramesSideBySide(true); picture 8 was stored with 1.
  EXPECT_EQ(p->orientation(), 2u);
  EXPECT_EQ(p->frameCount(), 2u);
  EXPECT_EQ(p->borderFlags(), 1u);
  EXPECT_EQ(p->topBorder(), 1);
  EXPECT_EQ(p->rightBorder(), 3);
  EXPECT_EQ(e->rightBorder(), 3);
}

TEST_F(PictureManagerTest, MissingOrDamagedPicturesGiveNullAndAreStillCounted) {
  PictureManager m;
  ASSERT_TRUE(m.open(1));
  EXPECT_EQ(m.acquire(9, 0), nullptr);  // not a TGA picture
  // The failed load still made an entry and counted a user, so a caller that got null has to
  // release the id as well.
  EXPECT_EQ(m.findEntry(9)->useCount(), 1u);
  EXPECT_EQ(m.acquire(10, 0), nullptr);  // no such resource
  EXPECT_EQ(m.findEntry(10)->useCount(), 1u);
  EXPECT_TRUE(m.release(10));
}

// The template's own resource: default-constructed, nothing read.
struct CounterManager : DETAIL::ResourceManager<int, DETAIL::ResourceEntry<int>> {
  const char* mapResourceType() const override { return "XM"; }
};

TEST_F(PictureManagerTest, TheTemplateMakesDefaultResourcesAndPlainEntriesReadOneWord) {
  CounterManager m;
  // Each plain entry is an id and one word. Reading the 77 keeps the stream in step, but the value
  // is not kept: the map is written back with 0 in its place.
  test::ReadStream map(Bytes().u32(3).u32(2).u32(5).u32(0).u32(9).u32(77).data);
  ASSERT_TRUE(m.readMap(*map));
  EXPECT_EQ(m.entries().size(), 2u);
  int* r = m.acquire(5, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(*r, 0);
  test::WriteStream out;
  m.writeMap(*out);
  EXPECT_EQ(out.bytes(), Bytes().u32(3).u32(2).u32(5).u32(0).u32(9).u32(0).data);
}

TEST_F(PictureManagerTest, ReferencesResolveReleaseAndChangeTheirIds) {
  PictureManager m;
  ASSERT_TRUE(m.open(1));
  PictureRef ref;
  EXPECT_TRUE(ref.resolve(&m, 0));  // no id: nothing to do
  // False means that no picture was acquired, although the id is stored for a later resolve().
  EXPECT_FALSE(ref.setId(8, nullptr, 0));  // without a manager only the id changes
  EXPECT_EQ(ref.id(), 8u);
  EXPECT_EQ(ref.resource(), nullptr);
  EXPECT_FALSE(ref.resolve(nullptr, 0));
  EXPECT_TRUE(ref.resolve(&m, 0));
  WKA::Picture* p = ref.resource();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m.findEntry(8)->useCount(), 1u);
  EXPECT_FALSE(ref.setId(8, &m, 0));  // the same id, already resolved
  EXPECT_EQ(m.findEntry(8)->useCount(), 1u);
  EXPECT_TRUE(ref.setId(7, &m, 0));  // releases 8, acquires 7
  EXPECT_EQ(m.findEntry(8)->useCount(), 0u);
  EXPECT_EQ(m.findEntry(7)->useCount(), 1u);
  // Releasing gives up the picture but keeps the id, so the reference could be resolved again.
  ref.release(&m);
  EXPECT_EQ(ref.id(), 7u);
  EXPECT_EQ(ref.resource(), nullptr);
  EXPECT_EQ(m.findEntry(7)->useCount(), 0u);

  WKA::Picture own;
  ref.setResource(&own, &m);  // unresolved id: forgotten
  EXPECT_EQ(ref.id(), 0u);
  EXPECT_EQ(ref.resource(), &own);

  test::WriteStream out;
  PictureRef stored;
  stored.setId(28, nullptr, 0);
  EXPECT_TRUE(stored.writeRecord(*out));
  // The record is a word of 1 followed by the id; writing it needs neither a manager nor a loaded
  // picture.
  EXPECT_EQ(out.bytes(), Bytes().u32(1).u32(28).data);
}

}  // namespace
}  // namespace VM::PXG
