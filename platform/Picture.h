// The framework's off-screen drawing surface: 32-bit pixels 0xAARRGGBB (blue in the low byte,
// alpha 255 opaque, never premultiplied), top row first, rows without padding. A clip rectangle
// and a drawing origin apply to the drawing operations; multi-frame strips and nine-piece
// borders are described by the picture's properties. Pictures are read from TGA and BMP data
// and written as TGA. GUI thread only; no operation writes outside the picture or reads outside
// a source, whatever coordinates it is given.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/PictureStream.h"
#include "platform/TPoint.h"

namespace VM::WKA {

// The largest width and height a picture may have; larger sizes are refused.
constexpr int32_t kMaxPictureSide = 16384;

// What a picture resource says about its own layout; stored as a 33-byte record.
class PictureProperties {
 public:
  PictureProperties() = default;
  virtual ~PictureProperties() = default;

  virtual void setTransparent(bool transparent);
  // Orientation 2 when true, 1 when false.
  virtual void setFramesSideBySide(bool sideBySide);
  virtual void setOrientation(uint32_t orientation);
  virtual void setFrameCount(uint32_t count);
  // Sets or clears bit 0 (top and bottom borders) of the border flags.
  virtual void setTopBottomBorders(bool on);
  // Sets or clears bit 1 (left and right borders).
  virtual void setLeftRightBorders(bool on);
  virtual int32_t setTopBorder(int32_t pixels);
  virtual void setBottomBorder(int32_t pixels);
  virtual void setLeftBorder(int32_t pixels);
  virtual void setRightBorder(int32_t pixels);
  // Reads the record (version, transparent, orientation, frame count, border flags, top,
  // bottom, left and right border); a record cut short answers false and changes nothing.
  virtual bool read(PictureStream& stream);
  // Writes the record (version 1), little-endian; false when the stream took less.
  virtual bool write(PictureStream& stream) const;

  bool transparent() const { return mTransparent != 0; }
  uint32_t orientation() const { return mOrientation; }
  uint32_t frameCount() const { return mFrameCount; }
  uint32_t borderFlags() const { return mBorderFlags; }
  int32_t topBorder() const { return mTopBorder; }
  int32_t bottomBorder() const { return mBottomBorder; }
  int32_t leftBorder() const { return mLeftBorder; }
  int32_t rightBorder() const { return mRightBorder; }

 protected:
  uint8_t mTransparent = 0;    // pixels with alpha below 255: copies blend by source alpha
  uint32_t mOrientation = 1;   // 1 frames stacked top to bottom, else side by side
  uint32_t mFrameCount = 0;    // 0 and 1 mean a single frame
  uint32_t mBorderFlags = 0;   // bit 0 top and bottom borders, bit 1 left and right borders
  int32_t mTopBorder = 0;      // border sizes in pixels
  int32_t mBottomBorder = 0;
  int32_t mLeftBorder = 0;
  int32_t mRightBorder = 0;
};

class Picture : public PictureProperties {
 public:
  // Fills width x height pixels from `first`, rows `stride` pixels apart, by the colour rule.
  using FillImpl = void (*)(uint32_t* first, int64_t stride, int32_t width, int32_t height,
                            uint32_t colour);

  Picture();
  ~Picture() override;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Makes room for width x height pixels: a new block when more is needed, or when shrink is
  // set and the size differs; otherwise the block is kept. Pixels are not cleared. False, with
  // no pixels, when the memory cannot be had or a size is negative or above kMaxPictureSide.
  virtual bool allocatePixels(int32_t width, int32_t height, bool shrink);
  // Sizes the picture through allocatePixels, then sets the origin to (0, 0) and the clip off.
  // False with an empty picture (width and height 0) when the pixels cannot be had.
  bool setSize(int32_t width, int32_t height, bool shrink);

  int32_t width() const { return mWidth; }
  int32_t height() const { return mHeight; }
  // The pixels, row by row (null when the picture is empty); 16-byte aligned.
  uint32_t* pixels() { return mPixels; }
  const uint32_t* pixels() const { return mPixels; }
  // Pixel (x, y) of the surface (origin not applied); 0 outside the picture.
  uint32_t pixel(int32_t x, int32_t y) const;
  uint64_t blockSize() const { return mBlockSize; }
  bool clipOn() const { return mClipOn; }
  // In user coordinates (relative to the origin); (0, 0, width, height) with the clip off.
  const TRect& clipRect() const { return mClip; }
  const TPoint& origin() const { return mOrigin; }

  int32_t getFrameWidth() const;
  int32_t getFrameHeight() const;

  // Every pixel becomes the colour; clip and origin are ignored.
  void fill(uint32_t colour);
  // Colour rule: alpha 255 writes the colour, alpha 0 nothing, any other alpha a blends each
  // channel as (old x (256 - a) + new x a) >> 8 with alpha 0. Negative sizes draw nothing.
  void drawHLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
  void drawVLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
  // Copies the source area at (sx, sy) to (x, y); a transparent source blends by its alpha.
  void copyArea(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                int32_t sx, int32_t sy);
  // Draws one frame of a multi-frame source (a frame beyond the last draws the last) at
  // (x, y); sourceRect, when given, is the part drawn, moved to the frame.
  void drawFrame(int32_t x, int32_t y, const Picture& source, int32_t frame,
                 const TRect* sourceRect = nullptr);
  // Draws a frame of the source into dest: as nine pieces with tiled middles when the source
  // has border flags, else at its own size at dest's top-left; limited by clipRect when given.
  // The clip state is restored afterwards.
  void drawPicture(const TRect& dest, const Picture& source, int32_t frame,
                   const TRect* clipRect = nullptr);
  // The workers without the clip: origins added, then limited to both pictures.
  void fillAreaUC(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
  void copyAreaUC(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                  int32_t sx, int32_t sy);
  // Recolours a template: each channel k becomes min(255, (G x c2.k + B x c1.k) / 255 + R);
  // alpha stays; alpha-0 pixels of a transparent picture are skipped.
  void colorize(uint32_t colour1, uint32_t colour2);

  // Limits rect to the clip rectangle (a reversed rectangle is put in order for the test and
  // back after). False, with rect (0, 0, 0, 0), when nothing is left. dx and dy receive how far
  // the left and top edges moved, as old minus new.
  bool clip(TRect& rect, int32_t* dx = nullptr, int32_t* dy = nullptr) const;
  void setOrigin(const TPoint& origin);
  // The clip on, set to rect limited to the picture right of and below the origin.
  void setClipRect(const TRect& rect);
  void resetClip();

  // Reads an uncompressed true-colour TGA (image type 2; 16, 24 or 32 bits). With detectAlpha
  // the transparent flag tells whether a pixel is not opaque. Damaged, unsupported or short
  // data answer false and leave the picture as it was.
  bool readTGA(PictureStream& stream, bool detectAlpha);
  // Reads an uncompressed BMP (40-byte header, 24 or 32 bits, bottom-up or top-down rows);
  // refusals as for readTGA.
  bool readBMP(PictureStream& stream);
  // Writes the picture as a 32-bit TGA with rows bottom first; answers the bytes written
  // (18 + 4 x width x height when the stream took everything).
  uint64_t writeTGA(PictureStream& stream) const;
  // Reverses the order of the rows.
  void flipVertical();

  FillImpl fillImpl() const { return mFillImpl; }
  void setFillImpl(FillImpl impl) { mFillImpl = impl; }

 private:
  struct BlockDeleter {
    void operator()(uint32_t* block) const;
  };
  using Block = std::unique_ptr<uint32_t, BlockDeleter>;
  struct ClipState {
    bool on;
    TRect rect;
    TPoint origin;
  };

  static Block allocateBlock(uint64_t bytes);
  // Takes a block of width x height pixels that a reader filled; origin (0, 0), clip off.
  void adoptBlock(Block block, int32_t width, int32_t height);
  // Workers in surface pixels, limited to the picture (and to the source).
  void fillPixels(int64_t px, int64_t py, int64_t width, int64_t height, uint32_t colour);
  void copyPixels(int64_t px, int64_t py, int64_t width, int64_t height, const Picture& source,
                  int64_t spx, int64_t spy);
  // The clipped operations in user coordinates, free of overflow.
  void fillClipped(int64_t x, int64_t y, int64_t width, int64_t height, uint32_t colour);
  void copyClipped(int64_t x, int64_t y, int64_t width, int64_t height, const Picture& source,
                   int64_t sx, int64_t sy);
  // Offset of frame `frame` in the source (0, 0 for a single frame).
  static void frameOffset(const Picture& source, int32_t frame, int64_t& fx, int64_t& fy);
  // Sets the clip to rect limited by the current clip (rect alone when the clip is off).
  void narrowClip(const TRect& rect);
  ClipState saveClip() const { return {mClipOn, mClip, mOrigin}; }
  void restoreClip(const ClipState& state);

  FillImpl mFillImpl;            // fill worker chosen at construction
  Block mBlock;                  // the pixel memory (owned)
  uint32_t* mPixels = nullptr;   // first pixel, or null
  int32_t mWidth = 0;            // pixels per row
  int32_t mHeight = 0;           // rows
  uint64_t mBlockSize = 0;       // bytes of the block (0 when none)
  bool mClipOn = false;          // the clip rectangle limits drawing
  TRect mClip;                   // clip rectangle in user coordinates
  TPoint mOrigin;                // user (x, y) is pixel (x + origin x, y + origin y)
};

// The fill workers; both give the same pixels by the colour rule.
void FillPixelsPlain(uint32_t* first, int64_t stride, int32_t width, int32_t height,
                     uint32_t colour);
void FillPixelsSse2(uint32_t* first, int64_t stride, int32_t width, int32_t height,
                    uint32_t colour);

}  // namespace VM::WKA
