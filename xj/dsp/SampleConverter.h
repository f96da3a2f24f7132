// Sample-format conversion between the integer and float samples of devices and audio files and
// the engine's 32-bit floats, in mono, separate-stereo and interleaved-stereo layouts.
//
// A converter holds one kernel, chosen once from the two formats and layouts and then called per
// block. Kernels are plain functions identified by an id from 0 to 146; id 0 converts nothing.
#pragma once

#include <cstdint>

// kernel(source channels, source frame offset, target channels, target frame offset, frames).
// "Channels" is an array of buffer pointers: one entry for mono and interleaved, two (left,
// right) for separate. Offsets count frames (an interleaved frame holds two samples). The caller
// owns the buffers and gives room for `frames` frames after each offset.
using SampleKernel = void (*)(const void* const* source, int32_t sourceOffset, void* const* target,
                              int32_t targetOffset, int32_t frames);

// Sample formats, all little-endian and signed. int24 is packed, low byte first.
enum class SampleFormat : int32_t { kInt8, kInt16, kInt24, kInt32, kFloat };
// Mono (one buffer), separate (left and right buffers), interleaved (one buffer, frames of two).
enum class ChannelLayout : int32_t { kMono, kSeparate, kInterleaved };

// The number of kernel ids (0 to 146).
constexpr int32_t kSampleKernelCount = 147;

// The kernel of an id; null outside 0 to 146. Ids the selection never installs convert nothing.
SampleKernel GetSampleKernel(int32_t id);
// The id the selection installs for the formats and layouts; 0 for a pair without a kernel.
int32_t SampleKernelId(SampleFormat source, ChannelLayout sourceLayout, SampleFormat target,
                       ChannelLayout targetLayout);
// The layout of a side: one channel is mono whatever the flag; any other count is a stereo side.
constexpr ChannelLayout SideLayout(int32_t channels, bool interleaved) {
  return channels == 1 ? ChannelLayout::kMono : interleaved ? ChannelLayout::kInterleaved : ChannelLayout::kSeparate;
}

// Float to an integer format for writing audio files: the exact inverse of the integer-to-float
// kernels (x 2^(n-1), rounded to nearest, clipped), so integer samples read and written again
// keep every bit. Null for a float target or a layout outside the three. Down-mixes halve the sum
// before the conversion.
SampleKernel GetExactFloatToIntKernel(SampleFormat target, ChannelLayout sourceLayout, ChannelLayout targetLayout);

class SampleConverter {
 public:
  // Installs kernel 0.
  SampleConverter();
  // Selects with the eight-argument select.
  SampleConverter(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat, int32_t sourceBits,
                  int32_t targetChannels, bool targetInterleaved, bool targetIsFloat, int32_t targetBits);

  // Bits 8, 16, 24 or 32; here 32 bits always mean float. Unsupported pairs and bit counts
  // install kernel 0.
  void select(int32_t sourceChannels, bool sourceInterleaved, int32_t sourceBits, int32_t targetChannels,
              bool targetInterleaved, int32_t targetBits);
  // With a float flag per side: a 32-bit source is float when its flag is set, int32 otherwise.
  // The target's flag counts only for a float or int8 source (a 32-bit target is int32 when it
  // is clear); for an int16, int24 or int32 source a 32-bit target is float. No int8 -> int8.
  void select(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat, int32_t sourceBits,
              int32_t targetChannels, bool targetInterleaved, bool targetIsFloat, int32_t targetBits);
  // For writing audio files: a float source to an integer target takes the exact kernel
  // (GetExactFloatToIntKernel); every other pair selects as the eight-argument form.
  void selectForFile(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat, int32_t sourceBits,
                     int32_t targetChannels, bool targetInterleaved, bool targetIsFloat, int32_t targetBits);
  // Installs kernel id; an id outside 0 to 146 changes nothing.
  void setKernel(int32_t id);

  SampleKernel getKernel() const { return mpKernel; }
  // Runs the installed kernel.
  void convert(const void* const* source, int32_t sourceOffset, void* const* target, int32_t targetOffset,
               int32_t frames) const {
    mpKernel(source, sourceOffset, target, targetOffset, frames);
  }

 private:
  SampleKernel mpKernel;
};
