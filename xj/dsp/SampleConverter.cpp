// Choosing a converter's kernel from the formats and layouts of both sides.
#include "xj/dsp/SampleConverter.h"

#include <optional>

namespace {

// 8, 16 and 24 bits are integers; 32 bits are float or int32 as the flag says.
std::optional<SampleFormat> FormatOfBits(int32_t bits, bool isFloat) {
  // The float flag matters for 32 bits alone: 24 bits with the flag set is still int24. Any other
  // bit count gives an empty result, which the select methods turn into kernel 0.
  switch (bits) {
    case 8: return SampleFormat::kInt8;
    case 16: return SampleFormat::kInt16;
    case 24: return SampleFormat::kInt24;
    case 32: return isFloat ? SampleFormat::kFloat : SampleFormat::kInt32;
    default: return std::nullopt;
  }
}

}  // namespace

SampleConverter::SampleConverter() : mpKernel(GetSampleKernel(0)) {}

SampleConverter::SampleConverter(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat,
                                 int32_t sourceBits, int32_t targetChannels, bool targetInterleaved,
                                 bool targetIsFloat, int32_t targetBits)
    : SampleConverter() {
  // The delegated constructor has already installed kernel 0, so the pointer is set even if
  // setKernel finds nothing to install.
  select(sourceChannels, sourceInterleaved, sourceIsFloat, sourceBits, targetChannels, targetInterleaved,
         targetIsFloat, targetBits);
}

void SampleConverter::select(int32_t sourceChannels, bool sourceInterleaved, int32_t sourceBits,
                             int32_t targetChannels, bool targetInterleaved, int32_t targetBits) {
  // Passing true makes 32 bits float on both sides, so this form cannot choose int32.
  const std::optional<SampleFormat> source = FormatOfBits(sourceBits, true);
  const std::optional<SampleFormat> target = FormatOfBits(targetBits, true);
  // An unsupported side installs kernel 0 explicitly; a kernel chosen earlier does not stay in
  // use.
  setKernel(source && target ? SampleKernelId(*source, SideLayout(sourceChannels, sourceInterleaved), *target,
                                              SideLayout(targetChannels, targetInterleaved))
                             : 0);
}

void SampleConverter::select(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat,
                             int32_t sourceBits, int32_t targetChannels, bool targetInterleaved,
                             bool targetIsFloat, int32_t targetBits) {
  const std::optional<SampleFormat> source = FormatOfBits(sourceBits, sourceIsFloat);
  // An empty optional compares unequal to both formats, so an unknown source is harmless here.
  // From int16 to 32 bits with a clear target flag, the flag is ignored and the target is float.
  const bool targetFlagCounts = source == SampleFormat::kFloat || source == SampleFormat::kInt8;
  const std::optional<SampleFormat> target = FormatOfBits(targetBits, targetFlagCounts ? targetIsFloat : true);
  const bool offered = source && target && !(*source == SampleFormat::kInt8 && *target == SampleFormat::kInt8);
  setKernel(offered ? SampleKernelId(*source, SideLayout(sourceChannels, sourceInterleaved), *target,
                                     SideLayout(targetChannels, targetInterleaved))
                    : 0);
}

void SampleConverter::selectForFile(int32_t sourceChannels, bool sourceInterleaved, bool sourceIsFloat,
                                    int32_t sourceBits, int32_t targetChannels, bool targetInterleaved,
                                    bool targetIsFloat, int32_t targetBits) {
  const std::optional<SampleFormat> target = FormatOfBits(targetBits, targetIsFloat);
  // Both sides are judged by resolved format, not by flag: a 32-bit target with a clear flag is
  // int32 and takes the exact path.
  if (FormatOfBits(sourceBits, sourceIsFloat) == SampleFormat::kFloat && target && *target != SampleFormat::kFloat) {
    // Stored without a null check: the target is known not to be float, and SideLayout yields only
    // the three layouts, which rules out both null cases of GetExactFloatToIntKernel.
    mpKernel = GetExactFloatToIntKernel(*target, SideLayout(sourceChannels, sourceInterleaved),
                                        SideLayout(targetChannels, targetInterleaved));
    return;
  }
  select(sourceChannels, sourceInterleaved, sourceIsFloat, sourceBits, targetChannels, targetInterleaved,
         targetIsFloat, targetBits);
}

void SampleConverter::setKernel(int32_t id) {
  // The lookup gives null for an id out of range, and skipping it keeps mpKernel callable, since
  // convert does not check it.
  if (const SampleKernel kernel = GetSampleKernel(id)) mpKernel = kernel;
}
