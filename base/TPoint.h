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

// A rectangle by its edges; its corners are TPoint values.
struct TRect {
  int mLeft = 0;    // left edge
  int mTop = 0;     // top edge
  int mRight = 0;   // right edge
  int mBottom = 0;  // bottom edge

  TRect() = default;
  TRect(int left, int top, int right, int bottom)
      : mLeft(left), mTop(top), mRight(right), mBottom(bottom) {}
  TRect(const TPoint& topLeft, const TPoint& bottomRight)
      : mLeft(topLeft.mX), mTop(topLeft.mY), mRight(bottomRight.mX), mBottom(bottomRight.mY) {}

  TPoint TopLeft() const { return TPoint(mLeft, mTop); }
  TPoint BottomRight() const { return TPoint(mRight, mBottom); }
  bool operator==(const TRect& other) const {
    return mLeft == other.mLeft && mTop == other.mTop && mRight == other.mRight &&
           mBottom == other.mBottom;
  }
  bool operator!=(const TRect& other) const { return !(*this == other); }
};
