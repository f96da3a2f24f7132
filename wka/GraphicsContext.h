// The graphics context a window hands to its paint handler, with pens, brushes and fonts that
// know the contexts they are selected into, and the screen metrics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/TPoint.h"
#include "platform/WindowBackend.h"

namespace VM::WKA {

class DCState;

// What a pen, brush or font has in common: the states it is selected into.
class GdiObject {
 public:
  virtual ~GdiObject();
  // Takes the object out of every state it is selected into, then frees it.
  void release();
  bool created() const { return handle; }

  std::vector<DCState*> clients;
  bool handle = false;
};

// Raster operations of pens.
constexpr int kRopCopy = 13, kRopNot = 6, kRopXor = 7;

struct PenDescription {
  std::uint32_t colour = 0;  // 0x00RRGGBB; the top byte is ignored
  int width = 1;
  int mode = 0;  // 0 copy, 1 invert, 2 XOR; others copy
};

class Pen : public GdiObject {
 public:
  // Creates the pen unless one exists.
  void createPen(const PenDescription& description);
  std::uint32_t colour = 0;  // 0x00RRGGBB
  int width = 1;
  int rop = kRopCopy;
};

class Brush : public GdiObject {
 public:
  void createBrush(std::uint32_t colour);
  std::uint32_t colour = 0;
};

struct FontDescription {
  std::string face;
  int height = 0;
  std::uint32_t style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 never the stock font
};

// A font of the display. No text is drawn through it: program text uses picture fonts.
class Font : public GdiObject {
 public:
  ~Font() override;
  // False when the font exists; "ANSI Var" without style bit 3 is the stock font.
  bool createFont(const FontDescription& description);
  FontDescription description;
  bool stock = false;
};

// The framework's colour 0xAARRGGBB as the display takes it: the alpha byte dropped.
constexpr std::uint32_t ToDisplayColour(std::uint32_t colour) { return colour & 0x00FFFFFFu; }

// What is selected into a context: pen, brush and font (null: the stock object), the raster
// operation.
class DCState {
 public:
  ~DCState();
  void attach(std::uint32_t window);
  // Puts the stock objects back and unlinks from the selected ones.
  void reset();
  // Slot 0 pen, 1 brush, 2 font: the stock object goes back and the link goes.
  void deselect(int slot);
  void selectPen(Pen* pen);

  std::uint32_t window = 0;
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  int rop = kRopCopy;
  int textMode = 21;
};

// One per window; draws into the window's surface while a paint or draw cycle is active.
class GraphicsContext {
 public:
  virtual ~GraphicsContext();
  // Starts a cycle on the window (its surface); paint is the paint rectangle, or null outside
  // painting.
  void attach(std::uint32_t window, const TRect* paint);
  // Ends the cycle.
  std::uint32_t detach();
  bool attached() const { return window != 0; }

  // Inside a paint the pens draw only within the paint rectangle.
  // From (x1, y1) towards (x2, y2), the end point left out.
  void drawLine(int x1, int y1, int x2, int y2, Pen& pen);
  // The outline of the rectangle, only when it is at least 2 x 2.
  void drawRect(const TRect& rect, Pen& pen);
  // Copies the picture into the paint rectangle (right or bottom 0: the picture's size), or into
  // only its parts when they are given, clipped to the picture and the surface, and presents it.
  void blitPicture(const Picture& picture);

  std::uint32_t window = 0;
  int originX = 0, originY = 0;
  int clientTop = 0;  // the window's menu bar band above the client area, in surface rows
  DCState state;
  TRect paintRect;
  std::vector<TRect> paintParts;  // the invalid parts of the paint rectangle (empty: all of it)
  bool painting = false;

 private:
  std::vector<TRect> shownParts;  // what blitPicture presents
  // Selects the pen and answers the window's surface, its bounds and the window's offset in it;
  // null when nothing can be drawn.
  Picture* beginPen(Pen& pen, TRect& bounds, TPoint& offset);
  // Writes one pixel by the pen's raster operation (surface coordinates, clipped).
  void plot(Picture& surface, const TRect& bounds, int x, int y, const Pen& pen);
};

// The stock font "ANSI Var" of the framework start.
Font& DefaultFont();

// Cursors: the twelve standard ones by Win32-style id (32512 arrow ... 32514 wait); null when
// unknown.
const platform::NativeCursor* LoadStandardCursor(int id);
// A cursor resource of the program (1000, 1001, 1002); null when there is none.
const platform::NativeCursor* LoadCursorResource(int id);

// The mouse-wheel step.
constexpr int GetWheelDelta() { return 120; }
void GetWorkArea(TRect& rect);
// The largest client area of a framed window inside the work area; 0 without a window manager.
TPoint GetMaxClientSize();

}  // namespace VM::WKA
