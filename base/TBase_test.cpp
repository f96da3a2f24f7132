// Tests of IBase, TBase, EPtr and the points.
#include "base/TBase.h"

#include <gtest/gtest.h>

#include "base/TPoint.h"

namespace {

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
  int& mDestroyed;
};

TEST(TBase, Defaults) {
  TBase* a = new TBase;
  TBase* b = new TBase;
  EXPECT_TRUE(a->IsValid());
  EXPECT_FALSE(a->IsEqual(b));
  EXPECT_FALSE(a->IsEqual(a));
  a->Assign(b);
  a->Destroy();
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
    EPtr<ICounted> q(std::move(p));
    EXPECT_FALSE(p);
    EXPECT_EQ(q.Get()->Id(), 1);
    EXPECT_EQ(destroyed, 0);
    q.Reset(new TCounted(2, destroyed));  // the old object ends
    EXPECT_EQ(destroyed, 1);
    EPtr<ICounted> r(new TCounted(3, destroyed));
    r = std::move(q);  // r's old object ends, r takes 2
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(r->Id(), 2);
    r = std::move(r);
    EXPECT_EQ(r->Id(), 2);
    ICounted* raw = r.Detach();
    EXPECT_FALSE(r);
    raw->Destroy();
    EXPECT_EQ(destroyed, 3);
    r.Reset(new TCounted(4, destroyed));
  }
  EXPECT_EQ(destroyed, 4);
  static_assert(!std::is_copy_constructible_v<EPtr<ICounted>>);
  static_assert(!std::is_copy_assignable_v<EPtr<ICounted>>);
}

TEST(TPoint, Operations) {
  TPoint p(3, 4);
  p += TPoint(-3, 1);
  EXPECT_EQ(p, TPoint(0, 5));
  EXPECT_NE(p, TPoint(0, 6));
  EXPECT_NE(p, TPoint(1, 5));
  p.OffsetY(-7);
  EXPECT_EQ(p.mY, -2);
  EXPECT_EQ(p.SetX(9), 9);
  p.Set(1, 2);
  TPoint q;
  q = p;
  EXPECT_EQ(q, TPoint(1, 2));
  const TRect r(TPoint(1, 2), TPoint(30, 40));
  EXPECT_EQ(r, TRect(1, 2, 30, 40));
  EXPECT_EQ(r.BottomRight(), TPoint(30, 40));
  EXPECT_NE(r, TRect(1, 2, 30, 41));
}

}  // namespace
