// Render benchmark: the program renders a 60 s MIDI file through the demo ensemble on the file
// device, as `quorbel --midi FILE --out FILE.wav` does; prints the wall time, the process's CPU
// time and the difference (the time the render spends waiting rather than working).
//
//   bench_render [runs]
//
// A plain program (no benchmark library needed). The settings live in a temporary folder.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program/Program.h"
#include "app/shell/Startup.h"

#include "bench/NoteMidi.h"

namespace {

// A note each quarter for 58.5 s; with the program's 1.5 s tail the render is 60 s.
std::string SixtySecondMidi() { return bench::NoteMidi(117, 48, 48, 48); }

double CpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quorbel-render-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  const std::string midi = dir + "/sixty.mid", wav = dir + "/sixty.wav";
  std::ofstream(midi, std::ios::binary) << SixtySecondMidi();
  if (!app::StartProgram()) return 1;
  std::printf("%-6s %10s %10s %14s\n", "run", "wall s", "cpu s", "wall - cpu s");
  int status = 0;
  for (int run = 0; run < runs && status == 0; ++run) {
    std::ostringstream out, err;
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    status = app::RunProgram({"--midi", midi, "--out", wav}, out, err);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    if (status != 0) std::fprintf(stderr, "%s", err.str().c_str());
    else std::printf("%-6d %10.3f %10.3f %14.3f\n", run + 1, wall, cpu, wall - cpu);
    if (run == 0) std::printf("(%s)\n", out.str().substr(0, out.str().find('\n')).c_str());
  }
  app::StopProgram();
  fs::remove_all(dir);
  return status;
}
