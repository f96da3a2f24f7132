// The command line's rate factor: "--factor 2/1" renders the demo with the ensemble at twice the file
// device's rate, converted back to the device, at the same pitch as a plain render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/program/Program.h"
#include "app/program/ProgramAudio.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "xj/BridgeEngine.h"

namespace {

struct Wav {
  uint32_t rate = 0;
  std::vector<float> left;
};

// The 16-bit stereo WAV file the program writes (a 44-byte header).
Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Wav wav;
  if (bytes.size() < 44) return wav;
  std::memcpy(&wav.rate, bytes.data() + 24, 4);
  for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
    int16_t s = 0;
    std::memcpy(&s, bytes.data() + i, 2);
    wav.left.push_back(static_cast<float>(s) / 32768.0f);
  }
  return wav;
}

// The period in samples of the window at start: the first autocorrelation peak above 60 % of
// the window's energy, refined by a parabola through its neighbours.
double Period(const std::vector<float>& x, size_t start, size_t length) {
  auto corr = [&](size_t lag) {
    double sum = 0;
    for (size_t i = 0; i < length; ++i) sum += static_cast<double>(x[start + i]) * x[start + i + lag];
    return sum;
  };
  const double energy = corr(0);
  for (size_t lag = 20; lag < 2000; ++lag) {
    const double c = corr(lag);
    if (c > 0.6 * energy && c >= corr(lag - 1) && c >= corr(lag + 1)) {
      const double a = corr(lag - 1), b = corr(lag + 1);
      return static_cast<double>(lag) + 0.5 * (a - b) / (a - 2 * c + b);
    }
  }
  return 0;
}

int RunCommandLine(const std::vector<std::string>& args, std::string& err) {
  std::ostringstream out, errors;
  const int status = app::RunProgram(args, out, errors);
  err = errors.str();
  return status;
}

TEST(RateFactor, TwiceTheDeviceRateRendersAtTheSamePitch) {
  const VM::QB::testing::TempFolder folder;
  const std::string plainFile = folder / "factor-plain.wav", twiceFile = folder / "factor-double.wav";
  std::string err;
  ASSERT_EQ(RunCommandLine({"--device", "File", "--out", plainFile}, err), 0) << err;
  ASSERT_EQ(RunCommandLine({"--device", "File", "--factor", "2/1", "--out", twiceFile}, err), 0) << err;
  const int32_t inside = app::GetProgramRoot().GetEnsemble()->GetSampleRate();
  const uint32_t device = app::GetProgramBridge().GetBridgeEngine().getDeviceSampleRate();
  // Factor 1/1 brings the device rate back, after any other factor (later runs of this process
  // play at the device rate again).
  app::GetProgramRoot().SelectSampleRate(5);
  EXPECT_EQ(app::GetProgramRoot().GetEnsemble()->GetSampleRate(), static_cast<int32_t>(device));
  EXPECT_EQ(inside, 2 * static_cast<int32_t>(device));
  const Wav plain = ReadWav(plainFile), twice = ReadWav(twiceFile);
  ASSERT_EQ(plain.rate, device);
  ASSERT_EQ(twice.rate, device);
  for (size_t start : {size_t{4410}, size_t{13230}, size_t{26460}, size_t{88200}, size_t{176400}, size_t{264600}}) {
    ASSERT_LT(start + 6144, plain.left.size());
    ASSERT_LT(start + 6144, twice.left.size());
    const double a = Period(plain.left, start, 4096), b = Period(twice.left, start, 4096);
    ASSERT_GT(a, 0) << start;
    ASSERT_GT(b, 0) << start;
    EXPECT_LT(std::abs(1200.0 * std::log2(a / b)), 3.0) << start << ": " << a << " against " << b;
  }
}

TEST(RateFactor, AnUnknownFactorIsAUsageError) {
  std::string err;
  EXPECT_EQ(RunCommandLine({"--factor", "5/4"}, err), 2);
  EXPECT_NE(err.find("--factor needs one of"), std::string::npos) << err;
  EXPECT_EQ(RunCommandLine({"--factor"}, err), 2);
}

}  // namespace
