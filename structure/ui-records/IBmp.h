// The program's 32-bit picture: alpha-red-green-blue pixels (blue in the low byte), with
// loading from the picture resources. Headless: pixels live in memory only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class IBmp {
 public:
  IBmp() = default;
  virtual ~IBmp() = default;

  // Gives the picture width x height pixels, all 0 (negative sizes give an empty picture).
  void setSize(int32_t width, int32_t height);
  virtual int32_t GetWidth() const { return mWidth; }
  virtual int32_t GetHeight() const { return mHeight; }
  void Fill(uint32_t colour);
  // Pixel access; outside the picture a read gives 0 and a write does nothing.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t colour);

  // The resource type a picture id is looked up under: "PICTURE" below 7600, "TGAX" from 7600.
  static std::string_view ResourceTypeFor(int32_t id);
  // Loads picture resource `id` through the installed decoder; a missing resource or one the
  // decoder refuses leaves the picture unchanged. Answers whether the picture was replaced.
  virtual bool LoadResource(int32_t id);

  // Turns resource bytes into pixels; installed by the picture code (none: nothing loads).
  using Decoder = bool (*)(std::span<const uint8_t> bytes, std::string_view type,
                           int32_t* width, int32_t* height, std::vector<uint32_t>* pixels);
  static void SetDecoder(Decoder decoder);

 private:
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::vector<uint32_t> mPixels;  // row by row, top row first
};
