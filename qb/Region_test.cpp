// Tests of banded regions: set operations, coalescing, rectangle tests, node bookkeeping.
#include "qb/Region.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace VM::QB {
namespace {

using Rects = std::vector<RegionRect>;

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitRegions()); }
  void TearDown() override {
    EXPECT_EQ(RegionNodesInUse(), 0u);  // every test gives its nodes back
    ExitRegions();
  }
};

// The region's cells inside a small grid, for checking results point by point.
std::set<std::pair<int, int>> cells(const Region& r) {
  std::set<std::pair<int, int>> out;
  for (const RegionRect& rect : r.rects()) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) out.insert({x, y});
    }
  }
  return out;
}

// The banded form's invariants: bands sorted and disjoint, spans sorted and not touching,
// no two touching bands with equal spans, the box enclosing every node.
void expectWellFormed(const Region& r) {
  const Rects rects = r.rects();
  if (r.firstNode() == nullptr) return;
  RegionRect box = rects.front();
  for (size_t i = 0; i < rects.size(); ++i) {
    const RegionRect& c = rects[i];
    ASSERT_FALSE(c.isEmpty());
    box = {std::min(box.left, c.left), std::min(box.top, c.top), std::max(box.right, c.right),
           std::max(box.bottom, c.bottom)};
    if (i == 0) continue;
    const RegionRect& p = rects[i - 1];
    if (p.top == c.top) {
      ASSERT_EQ(p.bottom, c.bottom);
      ASSERT_LT(p.right, c.left);  // spans neither overlap nor touch
    } else {
      ASSERT_LE(p.bottom, c.top);
    }
  }
  EXPECT_EQ(r.box(), box);
  // Touching bands with identical spans would have been coalesced.
  std::vector<Rects> bands;
  for (const RegionRect& c : rects) {
    if (bands.empty() || bands.back().front().top != c.top) bands.push_back({});
    bands.back().push_back(c);
  }
  for (size_t i = 1; i < bands.size(); ++i) {
    const Rects& p = bands[i - 1];
    const Rects& c = bands[i];
    if (p.front().bottom != c.front().top || p.size() != c.size()) continue;
    bool same = true;
    for (size_t k = 0; k < p.size(); ++k) same &= p[k].left == c[k].left && p[k].right == c[k].right;
    EXPECT_FALSE(same) << "bands at " << p.front().top << " and " << c.front().top;
  }
}

TEST_F(RegionTest, CasesOfTheBandMerge) {
  Region a({0, 0, 10, 10}), b({10, 0, 20, 10}), d;
  Region::unite(d, a, b);  // side by side: touching spans merge
  EXPECT_EQ(d.rects(), (Rects{{0, 0, 20, 10}}));

  Region c({0, 10, 10, 20});
  Region::unite(d, a, c);  // stacked: the two bands coalesce into one node
  EXPECT_EQ(d.rects(), (Rects{{0, 0, 10, 20}}));
  EXPECT_TRUE(d.isSimple());

  Region ring, hole({2, 2, 8, 8});
  Region::subtract(ring, a, hole);
  EXPECT_EQ(ring.rects(), (Rects{{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}));
  EXPECT_EQ(ring.box(), (RegionRect{0, 0, 10, 10}));

  EXPECT_EQ(ring.testRect({3, 3, 4, 4}), kRectOutside);
  EXPECT_EQ(ring.testRect({0, 0, 1, 1}), kRectInside);
  EXPECT_EQ(ring.testRect({1, 1, 3, 3}), kRectPartlyInside);
  EXPECT_EQ(ring.testRect({0, 0, 10, 2}), kRectInside);
  EXPECT_EQ(ring.testRect({0, 0, 10, 10}), kRectPartlyInside);
  EXPECT_EQ(ring.testRect({20, 20, 30, 30}), kRectOutside);
  EXPECT_EQ(ring.testRect({5, 5, 5, 9}), kRectOutside);  // empty rectangle

  Region::intersect(d, a, b);  // touching only: empty with a zero box
  EXPECT_TRUE(d.isEmpty());
  EXPECT_EQ(d.box(), RegionRect{});

  Region::unite(hole, hole, ring);  // the destination is an input: through the temporary
  EXPECT_EQ(hole.rects(), (Rects{{0, 0, 10, 10}}));
  Region::intersect(d, ring, Region({1, 1, 9, 9}));
  EXPECT_EQ(d.rects(), (Rects{{1, 1, 9, 2}, {1, 2, 2, 8}, {8, 2, 9, 8}, {1, 8, 9, 9}}));
}

TEST_F(RegionTest, FastPathsCopiesAndOffsets) {
  Region big({0, 0, 100, 100}), small({10, 10, 20, 20}), empty, d;
  Region::unite(d, big, small);
  EXPECT_EQ(d.rects(), big.rects());
  Region::unite(d, empty, small);
  EXPECT_EQ(d.rects(), small.rects());
  Region::intersect(d, big, small);
  EXPECT_EQ(d.rects(), small.rects());
  Region::subtract(d, small, Region({50, 50, 60, 60}));  // boxes apart: a stays
  EXPECT_EQ(d.rects(), small.rects());
  Region::subtract(d, small, big);
  EXPECT_TRUE(d.isEmpty());
  EXPECT_EQ(d.box(), RegionRect{});

  Region ring;
  Region::subtract(ring, big, small);
  Region copy({5, 5, 6, 6});
  Region::unite(copy, copy, Region({7, 7, 8, 8}));  // two nodes to be reused
  ring.copyTo(copy);
  EXPECT_EQ(copy.rects(), ring.rects());
  ring.copyTo(ring);
  small.copyTo(copy);  // simple source: nodes freed, box copied
  EXPECT_EQ(copy.nodeCount(), 0u);
  EXPECT_EQ(copy.rects(), small.rects());

  Region moved;
  moved.takeFrom(ring);
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(ring.box(), RegionRect{});
  EXPECT_EQ(moved.nodeCount(), 4u);
  moved.offset(5, -5);
  EXPECT_EQ(moved.box(), (RegionRect{5, -5, 105, 95}));
  EXPECT_EQ(moved.testRect({15, 5, 25, 15}), kRectOutside);  // the moved hole
  empty.offset(3, 3);
  EXPECT_EQ(empty.box(), RegionRect{});
  Region setToEmpty({1, 1, 1, 5});
  EXPECT_EQ(setToEmpty.box(), RegionRect{});
}

// Builds random regions from rectangles and checks every operation against a cell set.
TEST_F(RegionTest, OperationsAgreeWithCellSets) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> coord(0, 12);
  auto randomRegion = [&](Region& r) {
    r.clear();
    const int n = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < n; ++i) {
      int l = coord(rng), t = coord(rng), w = coord(rng) / 2 + 1, h = coord(rng) / 2 + 1;
      Region piece({l, t, l + w, t + h});
      Region::unite(r, r, piece);
    }
  };
  for (int round = 0; round < 300; ++round) {
    Region a, b, u, s, i;
    randomRegion(a);
    randomRegion(b);
    const auto ca = cells(a), cb = cells(b);
    Region::unite(u, a, b);
    Region::subtract(s, a, b);
    Region::intersect(i, a, b);
    std::set<std::pair<int, int>> eu = ca, es, ei;
    eu.insert(cb.begin(), cb.end());
    for (const auto& c : ca) (cb.count(c) ? ei : es).insert(c);
    ASSERT_EQ(cells(u), eu) << round;
    ASSERT_EQ(cells(s), es) << round;
    ASSERT_EQ(cells(i), ei) << round;
    for (const Region* r : {&a, &u, &s, &i}) expectWellFormed(*r);
    // testRect agrees with the cells on a few probes.
    for (int k = 0; k < 5; ++k) {
      const int l = coord(rng), t = coord(rng);
      const RegionRect probe{l, t, l + 1 + coord(rng) / 3, t + 1 + coord(rng) / 3};
      int in = 0, total = 0;
      for (int y = probe.top; y < probe.bottom; ++y) {
        for (int x = probe.left; x < probe.right; ++x, ++total) in += ca.count({x, y}) ? 1 : 0;
      }
      const int expected = in == 0 ? kRectOutside : (in == total ? kRectInside : kRectPartlyInside);
      ASSERT_EQ(a.testRect(probe), expected) << round << " probe " << k;
    }
  }
}

TEST(RegionService, CountedStartAndStop) {
  ASSERT_TRUE(InitRegions());
  ASSERT_TRUE(InitRegions());
  ExitRegions();
  {
    Region a({0, 0, 4, 4}), d;
    Region::subtract(d, a, Region({1, 1, 2, 2}));  // the pool is still up
    EXPECT_EQ(d.nodeCount(), 4u);
  }
  ExitRegions();
  ExitRegions();  // at count 0: nothing
  Region a({0, 0, 4, 4}), d;
  EXPECT_THROW(Region::subtract(d, a, Region({1, 1, 2, 2})), std::bad_alloc);
}

}  // namespace
}  // namespace VM::QB
