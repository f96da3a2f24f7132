// The program's picture: the framework's 32-bit picture with loading from the picture
// resources.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Picture.h"

class IBmp : public VM::WKA::Picture {
 public:
  IBmp() = default;
  ~IBmp() override = default;

  // The resource type a picture id is looked up under: "PICTURE" below 7600, "TGAX" from 7600.
  static std::string_view ResourceTypeFor(int32_t id);
  // Reads picture resource `id` (TGA data, transparency not detected). A missing resource or
  // one that is not a readable picture leaves the picture unchanged; answers whether it was read.
  virtual bool LoadResource(int32_t id);
  virtual int32_t GetWidth() const { return width(); }
  virtual int32_t GetHeight() const { return height(); }
};
