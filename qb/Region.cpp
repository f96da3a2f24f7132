// Banded regions: set operations as merges of two sorted band lists, with band coalescing.
#include "qb/Region.h"

#include "qb/BlockPool.h"

#include <algorithm>

namespace VM::QB {
namespace {

// The region node pool: 8192 nodes in the first chunk, no byte limit.
CriticalSectionBlockPool gRegionPool;
int gRegionUsers = 0;  // start-ups without their shutdown

// The box given to an empty region, so that two empty boxes compare equal whatever rectangle they
// came from.
constexpr RegionRect kZero{};

// Right and bottom are exclusive, so rectangles that merely touch do not overlap: for x spans 0 to
// 10 and 10 to 20 the test 10 < 10 fails.
bool overlaps(const RegionRect& a, const RegionRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Equal edges count as contained, so a rectangle contains itself.
bool contains(const RegionRect& outer, const RegionRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The first node after the band that starts at node.
const RegionNode* bandEnd(const RegionNode* node) {
  // A band is recognised by its shared top alone. The node must not be null, because it is read
  // before the loop tests anything.
  const int32_t top = node->rect.top;
  do {
    node = node->next;
  } while (node != nullptr && node->rect.top == top);
  return node;
}

}  // namespace

// The links of the neighbours are left alone, so a caller walking a list has to read next before
// freeing the node and must mend or drop the list itself.
void FreeRegionNode(RegionNode* node) {
  if (node == nullptr) return;
  gRegionPool.mLock.enter();
  gRegionPool.free(node);
  gRegionPool.mLock.leave();
}

RegionNode* AllocateRegionNode() {
  if (!gRegionPool.mLock.isInitialized()) throw PoolOutOfMemory();  // service not started
  gRegionPool.mLock.enter();
  void* block = nullptr;
  try {
    block = gRegionPool.allocate(sizeof(RegionNode));
  } catch (...) {
    // The lock is entered and left by hand, so a failed allocation has to release it before the
    // exception goes on; otherwise the next caller would find it still held.
    gRegionPool.mLock.leave();
    throw;
  }
  gRegionPool.mLock.leave();
  return new (block) RegionNode{nullptr, nullptr, {}};
}

// Only the first start-up creates the pool; later ones just raise the count. When the pool fails
// to start the count stays 0, so a later call tries again.
bool InitRegions() {
  if (gRegionUsers > 0) {
    ++gRegionUsers;
    return true;
  }
  if (!gRegionPool.start(static_cast<uint32_t>(sizeof(RegionNode)), 8192, 0, 0)) return false;
  gRegionUsers = 1;
  return true;
}

// The pool goes down with the last matching call, and a call at count 0 does nothing. Regions that
// hold nodes must be cleared before that last call, since their destructors give the nodes back to
// this pool.
void ExitRegions() {
  if (gRegionUsers == 0) return;
  if (--gRegionUsers == 0) gRegionPool.shutdown();
}

size_t RegionNodesInUse() { return gRegionPool.blocksInUse(); }

// Appends to a region under construction and merges bands as they are appended.
class RegionBuilder {
 public:
  // The region has to start without nodes, as the first band is looked up from its mFirst. The
  // builder leaves the box alone, so recomputeBox must follow.
  explicit RegionBuilder(Region& region) : mRegion(region) {}

  void append(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RegionNode* node = AllocateRegionNode();
    node->rect = {left, top, right, bottom};
    node->prev = mRegion.mLast;
    if (mRegion.mLast != nullptr) mRegion.mLast->next = node; else mRegion.mFirst = node;
    mRegion.mLast = node;
  }

  // The spans of a band, cut to the rows top to bottom.
  void appendBand(const RegionNode* from, const RegionNode* end, int32_t top, int32_t bottom) {
    for (const RegionNode* n = from; n != end; n = n->next) {
      append(n->rect.left, top, n->rect.right, bottom);
    }
  }

  // Starts an append step: whatever is appended until finishStep forms one band.
  void beginStep() { mBefore = mRegion.mLast; }

  // Ends a step: the new band is merged into the band before it when that band ends where
  // the new one starts and both have the same spans.
  void finishStep() {
    // With no node before the step, the new band starts at the head of the list.
    RegionNode* band = mBefore != nullptr ? mBefore->next : mRegion.mFirst;
    if (band == nullptr) return;  // nothing appended
    if (mPreviousBand != nullptr && mPreviousBand->rect.bottom == band->rect.top) {
      const RegionNode* p = mPreviousBand;
      const RegionNode* c = band;
      // Walks both bands in step. They match only if both run out together, so a band with the
      // same leading spans but one more or one fewer is not merged.
      while (p != band && c != nullptr && p->rect.left == c->rect.left &&
             p->rect.right == c->rect.right) {
        p = p->next;
        c = c->next;
      }
      if (p == band && c == nullptr) {
        const int32_t bottom = band->rect.bottom;
        // The earlier band is stretched down and the new nodes are dropped: 0,0,10,10 followed by
        // 0,10,10,20 becomes 0,0,10,20. mPreviousBand stays where it is, so the next band can
        // extend it again.
        for (RegionNode* n = mPreviousBand; n != band; n = n->next) n->rect.bottom = bottom;
        mRegion.mLast = band->prev;
        mRegion.mLast->next = nullptr;
        while (band != nullptr) {
          RegionNode* next = band->next;
          FreeRegionNode(band);
          band = next;
        }
        return;
      }
    }
    mPreviousBand = band;
  }

 private:
  Region& mRegion;
  RegionNode* mBefore = nullptr;        // last node before the current step
  RegionNode* mPreviousBand = nullptr;  // first node of the band appended last
};

namespace {

using Overlap = void (*)(RegionBuilder&, const RegionNode*, const RegionNode*, const RegionNode*,
                         const RegionNode*, int32_t, int32_t);

// Takes the spans of both bands in order of their left edges and grows one pending span, which is
// written out when a gap follows. Touching spans join because the test is a strict greater-than: 0
// to 10 then 10 to 20 gives 0 to 20.
void unionOverlap(RegionBuilder& out, const RegionNode* a, const RegionNode* aEnd,
                  const RegionNode* b, const RegionNode* bEnd, int32_t top, int32_t bottom) {
  bool have = false;
  int32_t left = 0;
  int32_t right = 0;
  auto take = [&](const RegionNode* n) {
    if (!have) {
      left = n->rect.left;
      right = n->rect.right;
      have = true;
    } else if (n->rect.left > right) {
      out.append(left, top, right, bottom);
      left = n->rect.left;
      right = n->rect.right;
    } else {
      right = std::max(right, n->rect.right);
    }
  };
  while (a != aEnd || b != bEnd) {
    if (b != bEnd && (a == aEnd || b->rect.left <= a->rect.left)) {
      take(b);
      b = b->next;
    } else {
      take(a);
      a = a->next;
    }
  }
  // The last pending span has no successor to push it out.
  if (have) out.append(left, top, right, bottom);
}

// Appends the common part of the two current spans, then moves past the one that ends first. With
// 0 to 10 against 5 to 8 and 9 to 12 it yields 5 to 8, then 9 to 10.
void intersectOverlap(RegionBuilder& out, const RegionNode* a, const RegionNode* aEnd,
                      const RegionNode* b, const RegionNode* bEnd, int32_t top, int32_t bottom) {
  while (a != aEnd && b != bEnd) {
    const int32_t left = std::max(a->rect.left, b->rect.left);
    const int32_t right = std::min(a->rect.right, b->rect.right);
    if (left < right) out.append(left, top, right, bottom);
    // When both spans end at the same x both are passed; the one reaching further stays, as it may
    // meet the other list's next span.
    const bool aDone = a->rect.right == right;
    const bool bDone = b->rect.right == right;
    if (aDone) a = a->next;
    if (bDone) b = b->next;
  }
}

// Keeps in edge the left end of the part of a's current span that is still undecided. For 0 to 10
// minus 2 to 8 it appends 0 to 2, moves edge to 8, and the closing loop appends 8 to 10. The band
// a must hold at least one node.
void subtractOverlap(RegionBuilder& out, const RegionNode* a, const RegionNode* aEnd,
                     const RegionNode* b, const RegionNode* bEnd, int32_t top, int32_t bottom) {
  int32_t edge = a->rect.left;
  auto nextA = [&] {
    a = a->next;
    if (a != aEnd) edge = a->rect.left;
  };
  while (a != aEnd && b != bEnd) {
    if (b->rect.right <= edge) {
      b = b->next;  // wholly left of what is left of a's span
    } else if (b->rect.left <= edge) {
      edge = b->rect.right;  // covers the start of what is left
      // When a's span is used up, b's span is kept, because it may also cover the start of a's
      // next span.
      if (edge >= a->rect.right) nextA(); else b = b->next;
    } else if (b->rect.left < a->rect.right) {
      out.append(edge, top, b->rect.left, bottom);  // the piece before b's span
      edge = b->rect.right;
      if (edge >= a->rect.right) nextA(); else b = b->next;
    } else {
      if (a->rect.right > edge) out.append(edge, top, a->rect.right, bottom);
      nextA();
    }
  }
  // No spans of b are left, so the remainder of the current span and the later spans of a survive
  // whole.
  while (a != aEnd) {
    if (edge < a->rect.right) out.append(edge, top, a->rect.right, bottom);
    nextA();
  }
}

// The nodes of a region; a region without a list stands as one node equal to its box.
const RegionNode* listOf(const Region& region, RegionNode& single) {
  if (region.firstNode() != nullptr) return region.firstNode();
  if (region.box().isEmpty()) return nullptr;
  single = RegionNode{nullptr, nullptr, region.box()};
  return &single;
}

// Sweeps downward through both lists, cutting them into row ranges covered by one input, copied if
// its keep flag is set, or by both, handed to overlap. For 0,0,10,10 minus 2,2,8,8: rows 0 to 2
// come from a, rows 2 to 8 go through subtractOverlap, and rows 8 to 10 are added by rest. The
// destination must be empty and must not be an input.
void merge(Region& destination, const Region& ra, const Region& rb, Overlap overlap, bool keepA,
           bool keepB) {
  RegionNode singleA{};
  RegionNode singleB{};
  const RegionNode* a = listOf(ra, singleA);
  const RegionNode* b = listOf(rb, singleB);
  RegionBuilder out(destination);
  int32_t lowerEdge = 0;
  if (a != nullptr && b != nullptr) lowerEdge = std::min(a->rect.top, b->rect.top);
  while (a != nullptr && b != nullptr) {
    const RegionNode* aEnd = bandEnd(a);
    const RegionNode* bEnd = bandEnd(b);
    int32_t sectionTop;
    if (a->rect.top < b->rect.top) {
      if (keepA) {
        // A band used in part keeps its original top in the list, so lowerEdge, the bottom of the
        // rows already handled, marks where its unused part begins.
        const int32_t top = std::max(a->rect.top, lowerEdge);
        const int32_t bottom = std::min(a->rect.bottom, b->rect.top);
        if (top < bottom) {
          out.beginStep();
          out.appendBand(a, aEnd, top, bottom);
          out.finishStep();
        }
      }
      sectionTop = b->rect.top;
    } else if (b->rect.top < a->rect.top) {
      if (keepB) {
        const int32_t top = std::max(b->rect.top, lowerEdge);
        const int32_t bottom = std::min(b->rect.bottom, a->rect.top);
        if (top < bottom) {
          out.beginStep();
          out.appendBand(b, bEnd, top, bottom);
          out.finishStep();
        }
      }
      sectionTop = a->rect.top;
    } else {
      sectionTop = a->rect.top;
    }
    lowerEdge = std::min(a->rect.bottom, b->rect.bottom);
    // False when the upper band ends at or before the lower one starts, so there are no shared
    // rows.
    if (sectionTop < lowerEdge) {
      out.beginStep();
      overlap(out, a, aEnd, b, bEnd, sectionTop, lowerEdge);
      out.finishStep();
    }
    // Only a band that ends at lowerEdge is finished; the other stays for the next round with its
    // lower rows. At least one advances, so the loop ends.
    const bool aDone = a->rect.bottom == lowerEdge;
    const bool bDone = b->rect.bottom == lowerEdge;
    if (aDone) a = aEnd;
    if (bDone) b = bEnd;
  }
  // Only the first remaining band can be cut or can match the band written before it, so it alone
  // goes through a step. Later bands are copied as they stand, being already coalesced among
  // themselves.
  auto rest = [&](const RegionNode* n) {
    const RegionNode* end = bandEnd(n);
    const int32_t top = std::max(n->rect.top, lowerEdge);
    if (top < n->rect.bottom) {
      out.beginStep();
      out.appendBand(n, end, top, n->rect.bottom);
      out.finishStep();
    }
    for (; end != nullptr; end = end->next) {
      out.append(end->rect.left, end->rect.top, end->rect.right, end->rect.bottom);
    }
  };
  if (a != nullptr && keepA) rest(a);
  if (b != nullptr && keepB) rest(b);
}

// Runs a merge into the destination, through a temporary when it is one of the inputs.
void mergeInto(Region& destination, const Region& a, const Region& b, Overlap overlap,
               bool keepA, bool keepB) {
  // Clearing a destination that is also an input would free the nodes the merge is about to read.
  if (&destination == &a || &destination == &b) {
    Region temp;
    merge(temp, a, b, overlap, keepA, keepB);
    // A result of one node counts as simple and is handed over by its box: compute it first.
    temp.recomputeBox();
    destination.takeFrom(temp);
  } else {
    destination.clear();
    merge(destination, a, b, overlap, keepA, keepB);
  }
  destination.recomputeBox();
}

void give(Region& destination, const Region& source) {
  if (&destination != &source) source.copyTo(destination);
}

}  // namespace

void Region::freeNodes() {
  RegionNode* node = mFirst;
  while (node != nullptr) {
    RegionNode* next = node->next;
    FreeRegionNode(node);
    node = next;
  }
  mFirst = mLast = nullptr;
}

void Region::setRect(const RegionRect& rect) {
  freeNodes();
  mBox = rect.isEmpty() ? kZero : rect;
}

void Region::clear() {
  freeNodes();
  mBox = kZero;
}

// A simple, non-empty source is copied as its box alone, so a source with one node gives a
// destination with none. Otherwise the destination's nodes are overwritten in place, and the pool
// is asked only for those lacking.
void Region::copyTo(Region& destination) const {
  if (&destination == this) return;
  if (isSimple() && !mBox.isEmpty()) {
    destination.freeNodes();
    destination.mBox = mBox;
    return;
  }
  RegionNode* reuse = destination.mFirst;
  RegionNode* last = nullptr;
  for (const RegionNode* n = mFirst; n != nullptr; n = n->next) {
    if (reuse == nullptr) {
      reuse = AllocateRegionNode();
      reuse->prev = last;
      reuse->next = nullptr;
      if (last != nullptr) last->next = reuse; else destination.mFirst = reuse;
    }
    reuse->rect = n->rect;
    last = reuse;
    reuse = reuse->next;
  }
  // Free the destination's surplus nodes.
  while (reuse != nullptr) {
    RegionNode* next = reuse->next;
    FreeRegionNode(reuse);
    reuse = next;
  }
  // The last node kept may still point at a freed one, so the list is cut here.
  if (last != nullptr) last->next = nullptr; else destination.mFirst = nullptr;
  destination.mLast = last;
  destination.mBox = mBox;
}

// A banded list changes owner without allocating. A simple source hands over only its box, which
// must therefore be up to date, and its single node is freed.
void Region::takeFrom(Region& source) {
  if (&source == this) return;
  freeNodes();
  mBox = source.mBox;
  if (!source.isSimple()) {
    mFirst = source.mFirst;
    mLast = source.mLast;
    source.mFirst = source.mLast = nullptr;
  } else {
    source.freeNodes();
  }
  source.mBox = kZero;
}

void Region::unite(Region& destination, const Region& a, const Region& b) {
  if (&a == &b || a.isEmpty()) return give(destination, b);
  if (b.isEmpty()) return give(destination, a);
  // The container has to be simple: the box of a banded region also encloses its holes, so lying
  // within that box does not mean lying within the area.
  if (a.isSimple() && contains(a.mBox, b.mBox)) return give(destination, a);
  if (b.isSimple() && contains(b.mBox, a.mBox)) return give(destination, b);
  mergeInto(destination, a, b, &unionOverlap, true, true);
}

// Boxes that do not overlap leave a unchanged, without a merge. Rows found only in b are dropped,
// hence keepB is false.
void Region::subtract(Region& destination, const Region& a, const Region& b) {
  if (a.isEmpty() || b.isEmpty() || a.mBox.isEmpty() || b.mBox.isEmpty() ||
      !overlaps(a.mBox, b.mBox)) {
    return give(destination, a);
  }
  mergeInto(destination, a, b, &subtractOverlap, true, false);
}

void Region::intersect(Region& destination, const Region& a, const Region& b) {
  if (a.isEmpty() || b.isEmpty() || !overlaps(a.mBox, b.mBox)) {
    destination.clear();
    return;
  }
  if (&a == &b) return give(destination, a);
  if (a.isSimple() && b.isSimple()) {
    // Computed into a local before setRect, since the destination may be a or b. The boxes are
    // known to overlap here, so the result is not empty.
    const RegionRect r{std::max(a.mBox.left, b.mBox.left), std::max(a.mBox.top, b.mBox.top),
                       std::min(a.mBox.right, b.mBox.right),
                       std::min(a.mBox.bottom, b.mBox.bottom)};
    destination.setRect(r);
    return;
  }
  if (a.isSimple() && contains(a.mBox, b.mBox)) return give(destination, b);
  if (b.isSimple() && contains(b.mBox, a.mBox)) return give(destination, a);
  mergeInto(destination, a, b, &intersectOverlap, false, false);
}

void Region::offset(int32_t dx, int32_t dy) {
  if (isEmpty()) return;
  mBox = {mBox.left + dx, mBox.top + dy, mBox.right + dx, mBox.bottom + dy};
  for (RegionNode* n = mFirst; n != nullptr; n = n->next) {
    n->rect = {n->rect.left + dx, n->rect.top + dy, n->rect.right + dx, n->rect.bottom + dy};
  }
}

// Walks the nodes in y-x order and stops once the answer is settled. y is the first row not yet
// dealt with; it moves down when a span reaches the rectangle's right edge. For 1,1,3,3 on the
// ring 0,0,10,10 less 2,2,8,8, the top band moves y to 2, then the span 0 to 2 ends short of 3,
// giving kRectPartlyInside.
int Region::testRect(const RegionRect& rect) const {
  if (isEmpty() || rect.isEmpty() || !overlaps(mBox, rect)) return kRectOutside;
  RegionNode single{};
  const RegionNode* node = listOf(*this, single);
  bool partIn = false;
  bool partOut = false;
  int32_t x = rect.left;
  int32_t y = rect.top;
  for (; node != nullptr; node = node->next) {
    const RegionRect& r = node->rect;
    if (r.bottom <= y) continue;  // a band above the current row
    if (r.top > y) {
      partOut = true;  // rows of the rectangle above this band are outside
      if (partIn || r.top >= rect.bottom) break;
      y = r.top;
    }
    // If the whole band lies to the left, y does not move, and the next band then starts below y
    // and reports the gap.
    if (r.right <= x) continue;  // left of the rectangle
    if (r.left > x) {
      partOut = true;
      if (partIn) break;
    }
    if (r.left < rect.right) {
      partIn = true;
      if (partOut) break;
    }
    if (r.right >= rect.right) {
      y = r.bottom;  // this band covers the rectangle's width
      if (y >= rect.bottom) break;
      x = rect.left;
    } else {
      partOut = true;  // spans do not touch: the rest of this row is outside
      break;
    }
  }
  // This test comes first because a span wholly to the right of the rectangle also moves y down.
  // Otherwise y short of the bottom means that some rows were not covered, including when the list
  // ran out.
  if (!partIn) return kRectOutside;
  return y < rect.bottom ? kRectPartlyInside : kRectInside;
}

void Region::recomputeBox() {
  if (mFirst == nullptr) {
    if (mBox.isEmpty()) mBox = kZero;
    return;
  }
  // The order of the bands gives top and bottom directly from the first and last node; left and
  // right need the walk, as a middle band may be the widest.
  RegionRect box{mFirst->rect.left, mFirst->rect.top, mFirst->rect.right, mLast->rect.bottom};
  for (const RegionNode* n = mFirst; n != nullptr; n = n->next) {
    box.left = std::min(box.left, n->rect.left);
    box.right = std::max(box.right, n->rect.right);
  }
  mBox = box;
}

std::vector<RegionRect> Region::rects() const {
  std::vector<RegionRect> out;
  if (mFirst == nullptr) {
    if (!mBox.isEmpty()) out.push_back(mBox);
    return out;
  }
  for (const RegionNode* n = mFirst; n != nullptr; n = n->next) out.push_back(n->rect);
  return out;
}

// A region held as its box alone counts 0, though rects returns one rectangle for it.
size_t Region::nodeCount() const {
  size_t n = 0;
  for (const RegionNode* node = mFirst; node != nullptr; node = node->next) ++n;
  return n;
}

}  // namespace VM::QB
