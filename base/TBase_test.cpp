// Tests of IBase, TBase, EPtr and the points.
#include "base/TBase.h"

#include <gtest/gtest.h>

#include "base/TPoint.h"

namespace {

// The virtual base lets TCounted join this interface with TBase around one IBase part, so that
// TBase's Destroy also serves callers who hold an ICounted.
class ICounted : public virtual IBase {
 public:
  virtual int Id() const = 0;
};

// Counts its destructions so that the tests see each object end exactly once.
class TCounted : public TBase, public ICounted {
 public:
  TCounted(int id, int& destroyed) : mId(id), mDestroyed(destroyed) {}
  ~TCounted() override { ++mDestroyed; }
  int Id() const override { return mId; }

 private:
  int mId;
  // A reference to the test's variable, so the count can still be read once the object is gone.
  // The variable must outlive the object.
  int& mDestroyed;
};

TEST(TBase, Defaults) {
  TBase* a = new TBase;
  TBase* b = new TBase;
  EXPECT_TRUE(a->IsValid());
  EXPECT_FALSE(a->IsEqual(b));
  // The default compares nothing, so even an object and itself count as unequal.
  EXPECT_FALSE(a->IsEqual(a));
  a->Assign(b);
  a->Destroy();
  // Destroy is virtual, so a call through the root interface still deletes the complete object.
  static_cast<IBase*>(b)->Destroy();
}

TEST(EPtr, OwnsAndDestroysOnce) {
  int destroyed = 0;
  { EPtr<ICounted> empty; }
  EXPECT_EQ(destroyed, 0);
  {
    EPtr<ICounted> p(new TCounted(1, destroyed));
    EXPECT_EQ(p->Id(), 1);
    EXPECT_TRUE(p);
    // The move constructor takes the pointer and leaves null in `p`, so only `q` will destroy
    // object 1.
    EPtr<ICounted> q(std::move(p));
    EXPECT_FALSE(p);
    EXPECT_EQ(q.Get()->Id(), 1);
    EXPECT_EQ(destroyed, 0);
    q.Reset(new TCounted(2, destroyed));  // the old object ends
    EXPECT_EQ(destroyed, 1);
    EPtr<ICounted> r(new TCounted(3, destroyed));
    // Object 3 is destroyed here, bringing the count to 2, and `q` is left empty.
    r = std::move(q);  // r's old object ends, r takes 2
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(r->Id(), 2);
    EPtr<ICounted>& self = r;  // through a reference: a move onto itself keeps the object
    r = std::move(self);
    EXPECT_EQ(r->Id(), 2);
    // Detach leaves the count at 2; object 2 ends only with the explicit Destroy below.
    ICounted* raw = r.Detach();
    EXPECT_FALSE(r);
    raw->Destroy();
    EXPECT_EQ(destroyed, 3);
    // `r` is empty, so this Reset destroys nothing. At the end of the block `p` and `q` are empty
    // too, and only object 4 ends, the fourth and last.
    r.Reset(new TCounted(4, destroyed));
  }
  EXPECT_EQ(destroyed, 4);
  // Two copies would each destroy the same object, so copying has to fail at compile time.
  static_assert(!std::is_copy_constructible_v<EPtr<ICounted>>);
  static_assert(!std::is_copy_assignable_v<EPtr<ICounted>>);
}

TEST(TPoint, Operations) {
  TPoint p(3, 4);
  p += TPoint(-3, 1);
  EXPECT_EQ(p, TPoint(0, 5));
  // Each unequal point differs in one coordinate, so a comparison that skips x or y fails here.
  EXPECT_NE(p, TPoint(0, 6));
  EXPECT_NE(p, TPoint(1, 5));
  p.OffsetY(-7);
  EXPECT_EQ(p.mY, -2);
  EXPECT_EQ(p.SetX(9), 9);
  p.Set(1, 2);
  TPoint q;
  q = p;
  EXPECT_EQ(q, TPoint(1, 2));
}

TEST(TRect, SizeAndContainment) {
  // An inverted rectangle has width 0, not -10. In the last row the true width, 4294967295, does
  // not fit an int and is capped at 2147483647.
  const struct {
    TRect r;
    int width, height;
    bool empty;
  } cases[] = {
      {TRect(10, 10, 10, 50), 0, 40, true},
      {TRect(20, 0, 10, 5), 0, 5, true},
      {TRect(0, 0, 10, 10), 10, 10, false},
      {kEmptyRect, 0, 0, true},
      {TRect(-2147483647 - 1, 0, 2147483647, 1), 2147483647, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.Width(), c.width);
    EXPECT_EQ(c.r.Height(), c.height);
    EXPECT_EQ(c.r.IsEmpty(), c.empty);
  }
  // The point lies on the left edge and within the height, but a rectangle without width contains
  // nothing.
  EXPECT_FALSE(TRect(10, 10, 10, 50).Contains(TPoint(10, 20)));
  const TRect box(0, 0, 10, 10);
  // The left and top edges belong to the rectangle, the right and bottom edges do not: 9 is
  // inside, 10 is outside.
  EXPECT_TRUE(box.Contains(TPoint(0, 0)));
  EXPECT_TRUE(box.Contains(TPoint(9, 9)));
  EXPECT_FALSE(box.Contains(TPoint(10, 5)));
  EXPECT_FALSE(box.Contains(TPoint(5, 10)));
  EXPECT_FALSE(box.Contains(TPoint(-1, 5)));
}

TEST(TRect, IntersectAndUnite) {
  const TRect box(0, 0, 10, 10);
  EXPECT_FALSE(box.Intersects(TRect(10, 0, 20, 10)));
  EXPECT_FALSE(TRect(10, 0, 20, 10).Intersects(box));
  EXPECT_TRUE(box.Intersects(TRect(9, 9, 20, 20)));
  // Comparing edges alone would accept this one, since 2 < 10 and 0 < 2 hold on both axes.
  EXPECT_FALSE(box.Intersects(TRect(2, 2, 2, 8)));  // empty, though inside
  EXPECT_FALSE(box.Intersects(TRect(0, 10, 10, 20)));
  EXPECT_FALSE(box.Intersects(TRect(0, -10, 10, 0)));

  // An empty operand is ignored: a plain minimum and maximum would stretch the second row to (0,
  // 0, 8, 9). When both are empty, the first is kept.
  const struct {
    TRect a, b, united;
  } cases[] = {
      {box, kEmptyRect, box},
      {kEmptyRect, TRect(5, 5, 8, 9), TRect(5, 5, 8, 9)},
      {box, TRect(5, -3, 20, 4), TRect(0, -3, 20, 10)},
      {TRect(3, 3, 3, 3), kEmptyRect, TRect(3, 3, 3, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.United(c.b), c.united);
    TRect a = c.a;
    a.Unite(c.b);
    EXPECT_EQ(a, c.united);
  }
}

TEST(TRect, MovesAndEdges) {
  TRect r(10, 20, 30, 60);
  r.MoveTo(TPoint(100, 50));
  EXPECT_EQ(r, TRect(100, 50, 120, 90));
  TRect s(10, 20, 30, 60);
  // Only two edges move, so the left edge 100 ends up beyond the right edge 30, unlike MoveTo
  // above, which keeps the size 20 by 40.
  s.SetTopLeft(TPoint(100, 50));
  EXPECT_EQ(s, TRect(100, 50, 30, 60));
  EXPECT_TRUE(s.IsEmpty());
  TRect inverted(20, 0, 10, 5);
  // The raw difference between the edges survives, 10 - 20 = -10, although Width would report 0.
  inverted.MoveTo(TPoint(0, 0));
  EXPECT_EQ(inverted, TRect(0, 0, -10, 5));
  r.Offset(TPoint(-100, -50));
  EXPECT_EQ(r, TRect(0, 0, 20, 40));
  r.OffsetX(5);
  r.OffsetY(-5);
  EXPECT_EQ(r, TRect(5, -5, 25, 35));
  r.SetWidth(7);
  r.SetHeight(8);
  EXPECT_EQ(r, TRect(5, -5, 12, 3));
  r.SetRight(1);
  r.SetBottom(2);
  EXPECT_EQ(r.BottomRight(), TPoint(1, 2));
  EXPECT_EQ(r.TopLeft(), TPoint(5, -5));
  TRect c;
  c.Assign(r).Clear();
  EXPECT_EQ(c, kEmptyRect);
  c.Set(1, 2, 3, 4);
  EXPECT_EQ(c, TRect(1, 2, 3, 4));
  // Edges from a damaged file wrap instead of overflowing.
  TRect far(2147483600, 0, 2147483647, 1);
  // 2147483600 + 100 = 2147483700, which wraps by 4294967296 to -2147483596.
  far.OffsetX(100);
  EXPECT_EQ(far.mLeft, -2147483596);
  const TRect pairs[] = {TRect(1, 2, 3, 4), TRect(1, 2, 3, 5), TRect(0, 2, 3, 4), kEmptyRect};
  // Each pair, including a rectangle with itself, must get opposite answers from the two
  // comparisons.
  for (const TRect& a : pairs) {
    for (const TRect& b : pairs) EXPECT_NE(a.IsEqual(b), a.IsNotEqual(b));
  }
}

}  // namespace
