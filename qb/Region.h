// Banded rectangle regions: areas of the plane made of axis-parallel integer rectangles.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace VM::QB {

// A rectangle; right and bottom are exclusive. Empty when left >= right or top >= bottom.
struct RegionRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool isEmpty() const { return left >= right || top >= bottom; }
  bool operator==(const RegionRect&) const = default;
};

// A rectangle of a banded region, from the region node pool.
struct RegionNode {
  RegionNode* prev;  // previous node in y-x order
  RegionNode* next;  // next node
  RegionRect rect;   // the rectangle
};

// Answers of Region::testRect.
constexpr int kRectInside = 0;
constexpr int kRectOutside = 1;
constexpr int kRectPartlyInside = 2;

// An area: empty (zero box, no nodes), simple (the box alone, or one node equal to it) or
// banded (nodes in horizontal bands of disjoint, non-touching spans, vertically touching
// bands with equal spans stored as one). Owned by one thread; the region service must be
// started before nodes are taken.
class Region {
 public:
  Region() = default;
  explicit Region(const RegionRect& rect) { setRect(rect); }
  ~Region() { clear(); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  // Frees the nodes and makes the area the rectangle (empty and zero for an empty one).
  void setRect(const RegionRect& rect);
  // Frees every node and zeroes the box.
  void clear();

  // Makes the destination equal to this region, reusing its nodes.
  void copyTo(Region& destination) const;
  // Takes the source's area; the source becomes empty.
  void takeFrom(Region& source);
  // destination := a ∪ b, a − b, a ∩ b; the destination may be a or b.
  static void unite(Region& destination, const Region& a, const Region& b);
  static void subtract(Region& destination, const Region& a, const Region& b);
  static void intersect(Region& destination, const Region& a, const Region& b);
  // Moves the area; an empty region stays as it is.
  void offset(int32_t dx, int32_t dy);
  // kRectInside, kRectOutside (also when either is empty) or kRectPartlyInside.
  int testRect(const RegionRect& rect) const;
  // Makes the box the nodes' enclosing rectangle; without nodes an empty box becomes zeros.
  void recomputeBox();

  const RegionRect& box() const { return mBox; }
  bool isEmpty() const { return mFirst == nullptr && mBox.isEmpty(); }
  // Simple: no list, or a list of one node.
  bool isSimple() const { return mFirst == mLast; }
  const RegionNode* firstNode() const { return mFirst; }
  // The rectangles of the area in y-x order (the box alone for a simple region).
  std::vector<RegionRect> rects() const;
  size_t nodeCount() const;

 private:
  friend class RegionBuilder;
  void freeNodes();

  RegionNode* mFirst = nullptr;  // first node in y-x order
  RegionNode* mLast = nullptr;   // last node
  RegionRect mBox;               // the enclosing rectangle (the area when simple)
};

// Gives a node back to the region node pool.
void FreeRegionNode(RegionNode* node);
// Takes a node from the region node pool (throws the pool's out-of-memory exception).
RegionNode* AllocateRegionNode();
// Counted start-up and shutdown of the region service (its node pool).
bool InitRegions();
void ExitRegions();
// Nodes handed out by the region node pool.
size_t RegionNodesInUse();

}  // namespace VM::QB
