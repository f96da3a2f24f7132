// The fixed per-sample road: instructions per sample of the program's render (the file device,
// the bridge, the block processing and the generated code) of the road workload (per voice two
// band-limited sawtooths, a resonant 2-pole low-pass and a gain) with 0, 1 and 128 voices
// sounding, counted by callgrind, so the figures do not depend on the machine's load.
//
//   bench_road             runs every case under valgrind and prints the table
//   bench_road VOICES SECONDS   one render (what the table's runs do under callgrind)
//
// Each case renders its held notes for 1 s and for 2 s at 44100 Hz in the render's blocks, the
// instrumentation on from the end of the preparation to the end of the render; the difference of
// the two counts over the 44100 frames between them is what one sample costs, with the start-up,
// the build and the note-ons cancelled. N=0 is that figure without a voice (the fixed cost per
// sample); N=1 and N=128 are the instructions per voice-sample over it. Goals: N=0 <= 150,
// N=1 <= 170, N=128 <= 13.5.
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "structure/TEnsemble.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace {

constexpr int kRate = 44100;
const int kVoiceCounts[] = {0, 1, 128};
const double kSeconds[] = {1.0, 2.0};

// Takes the rendered blocks and keeps nothing: what a block costs beyond the device is the road's.
struct Discard final : app::RenderTarget {
  bool Begin(int64_t, int32_t, std::string&) override { return true; }
  bool Write(std::span<const float>, std::string&) override { return true; }
};

int RenderCase(int voices, double seconds) {
  if (!app::StartProgram()) return std::fprintf(stderr, "bench_road: the program does not start\n"), 1;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::BuildRoadBenchEnsemble(*ensemble, voices);
  // One held note per voice, all at the start.
  std::vector<app::MidiNoteEvent> notes;
  for (int v = 0; v < voices; ++v) notes.push_back({0.0, true, 0, 24 + v % 96, 64 + v % 64});
  Discard target;
  std::string error;
  const bool rendered = app::RenderEnsemble(
      *ensemble, notes, app::RenderLength{seconds, 0.0}, target, error, kRate,
      [](std::string&) {
        CALLGRIND_START_INSTRUMENTATION;
        return true;
      });
  CALLGRIND_STOP_INSTRUMENTATION;
  if (!rendered) return std::fprintf(stderr, "bench_road: %s\n", error.c_str()), 1;
  return 0;
}

// The instructions callgrind counted in one run of this program on the case, or -1.
double CountCase(const std::string& self, const std::filesystem::path& dir, int voices, double seconds) {
  const std::string out = (dir / ("road-" + std::to_string(voices) + "-" + std::to_string(seconds) + ".cg")).string();
  const std::string v = std::to_string(voices), s = std::to_string(seconds);
  const std::string outArg = "--callgrind-out-file=" + out;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    execlp("valgrind", "valgrind", "--tool=callgrind", "--instr-atstart=no", outArg.c_str(), self.c_str(),
           v.c_str(), s.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // "totals:" holds what was counted while the instrumentation was on.
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("totals:", 0) != 0) continue;
    std::istringstream words(line.substr(7));
    double ir = -1;
    words >> ir;
    return ir;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return RenderCase(std::atoi(argv[1]), std::atof(argv[2]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: bench_road [VOICES SECONDS]\n");
    return 2;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_road." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<double> perSample;
  for (int voices : kVoiceCounts) {
    const double shorter = CountCase(self, dir, voices, kSeconds[0]);
    const double longer = CountCase(self, dir, voices, kSeconds[1]);
    if (shorter < 0 || longer < 0) {
      std::fprintf(stderr, "bench_road: the run of %d voices under valgrind failed (is valgrind installed?)\n",
                   voices);
      std::filesystem::remove_all(dir);
      return 1;
    }
    perSample.push_back((longer - shorter) / (kRate * (kSeconds[1] - kSeconds[0])));
  }
  std::filesystem::remove_all(dir);
  std::printf("%8s %28s %10s\n", "voices", "instructions per sample", "goal");
  std::printf("%8s %28.1f %10s\n", "N=0", perSample[0], "<= 150");
  const char* goals[] = {"", "<= 170", "<= 13.5"};
  for (size_t i = 1; i < perSample.size(); ++i)
    std::printf("%8s %28.2f %10s   (per voice-sample over N=0)\n", ("N=" + std::to_string(kVoiceCounts[i])).c_str(),
                (perSample[i] - perSample[0]) / kVoiceCounts[i], goals[i]);
  return 0;
}
