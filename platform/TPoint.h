// TPoint, the program's pair of coordinates, and TRect built from the same coordinates.
#pragma once

// A point in pixels, or a width and height when used as a size.
struct TPoint {
  int mX = 0;  // horizontal coordinate (or width)
  int mY = 0;  // vertical coordinate (or height)

  TPoint() = default;
  TPoint(int x, int y) : mX(x), mY(y) {}

  void Set(int x, int y) {
    mX = x;
    mY = y;
  }
  bool operator==(const TPoint& other) const { return mX == other.mX && mY == other.mY; }
  bool operator!=(const TPoint& other) const { return !(*this == other); }
  TPoint& operator+=(const TPoint& other) {
    mX += other.mX;
    mY += other.mY;
    return *this;
  }
  void OffsetY(const int& distance) { mY += distance; }
  int SetX(int x) { return mX = x; }
};

// A rectangle in pixels: left and top inside, right and bottom the first column and row past
// it. Width and height are clamped at 0, and a rectangle with either 0 is empty. A plain value.
// Sums wrap instead of overflowing, since edges may come from files.
struct TRect {
  int mLeft = 0;    // first column inside
  int mTop = 0;     // first row inside
  int mRight = 0;   // first column past the rectangle
  int mBottom = 0;  // first row past the rectangle

  TRect() = default;
  TRect(int left, int top, int right, int bottom)
      : mLeft(left), mTop(top), mRight(right), mBottom(bottom) {}

  void Set(int left, int top, int right, int bottom) {
    mLeft = left;
    mTop = top;
    mRight = right;
    mBottom = bottom;
  }
  TRect& Assign(const TRect& other) { return *this = other; }
  void Clear() { Set(0, 0, 0, 0); }
  bool IsEqual(const TRect& other) const {
    return TopLeft() == other.TopLeft() && BottomRight() == other.BottomRight();
  }
  bool IsNotEqual(const TRect& other) const { return !IsEqual(other); }
  bool operator==(const TRect& other) const { return IsEqual(other); }
  bool operator!=(const TRect& other) const { return IsNotEqual(other); }

  TPoint TopLeft() const { return TPoint(mLeft, mTop); }
  TPoint BottomRight() const { return TPoint(mRight, mBottom); }
  int Width() const { return Extent(mLeft, mRight); }
  int Height() const { return Extent(mTop, mBottom); }
  bool IsEmpty() const { return Width() == 0 || Height() == 0; }
  bool Contains(const TPoint& p) const {
    return mLeft <= p.mX && p.mX < mRight && mTop <= p.mY && p.mY < mBottom;
  }
  // False when either is empty or they only touch along an edge.
  bool Intersects(const TRect& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    if (mLeft >= other.mRight || other.mLeft >= mRight) return false;
    if (mTop >= other.mBottom) return false;
    return other.mTop < mBottom;
  }
  // Becomes the overlap of both; (0, 0, 0, 0) when either is empty or they only touch.
  void Intersect(const TRect& other) {
    if (!Intersects(other)) {
      Clear();
      return;
    }
    Set(mLeft > other.mLeft ? mLeft : other.mLeft, mTop > other.mTop ? mTop : other.mTop,
        mRight < other.mRight ? mRight : other.mRight, mBottom < other.mBottom ? mBottom : other.mBottom);
  }
  // Grows this to the bounding box of both; an empty rectangle never widens the box.
  void Unite(const TRect& other) {
    if (other.IsEmpty()) return;
    if (IsEmpty()) {
      *this = other;
      return;
    }
    if (other.mLeft < mLeft) mLeft = other.mLeft;
    if (other.mTop < mTop) mTop = other.mTop;
    if (other.mRight > mRight) mRight = other.mRight;
    if (other.mBottom > mBottom) mBottom = other.mBottom;
  }
  TRect United(const TRect& other) const {
    TRect r(*this);
    r.Unite(other);
    return r;
  }
  // Moves the top-left corner only; the size changes.
  void SetTopLeft(TPoint p) {
    mLeft = p.mX;
    mTop = p.mY;
  }
  // Moves the rectangle so that its top-left corner is `p`, keeping its extent (unclamped).
  void MoveTo(const TPoint& p) {
    mRight = Add(p.mX, Add(mRight, Neg(mLeft)));
    mBottom = Add(p.mY, Add(mBottom, Neg(mTop)));
    mLeft = p.mX;
    mTop = p.mY;
  }
  void Offset(const TPoint& d) {
    OffsetX(d.mX);
    OffsetY(d.mY);
  }
  void OffsetX(const int& distance) {
    mLeft = Add(mLeft, distance);
    mRight = Add(mRight, distance);
  }
  void OffsetY(const int& distance) {
    mTop = Add(mTop, distance);
    mBottom = Add(mBottom, distance);
  }
  void SetWidth(int width) { mRight = Add(mLeft, width); }
  void SetHeight(int height) { mBottom = Add(mTop, height); }
  void SetRight(int right) { mRight = right; }
  void SetBottom(int bottom) { mBottom = bottom; }

 private:
  static int Add(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
  }
  static int Neg(int a) { return static_cast<int>(0u - static_cast<unsigned>(a)); }
  static int Extent(int from, int to) {
    const long long d = static_cast<long long>(to) - from;
    return d <= 0 ? 0 : (d > 0x7FFFFFFFLL ? 0x7FFFFFFF : static_cast<int>(d));
  }
};

// The all-zero rectangle, against which missing areas are told from real ones.
inline constexpr TRect kEmptyRect{};
