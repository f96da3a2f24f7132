// Render memory benchmark: the program renders a 1-minute and a 20-minute MIDI file through the
// demo ensemble (`quorbel --midi FILE --out FILE.wav`, each in a child process) and prints each
// run's peak resident memory and wall time. A render streams to its file, so the long render's
// peak stays within 10 % of the short one's; the program exits 1 when it does not.
//
//   bench_render_memory
//
// A plain program (no benchmark library needed). Settings and files live in a temporary folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/NoteMidi.h"

namespace {

// A note each second (a quarter long) for `seconds`.
std::string MidiOf(uint32_t seconds) { return bench::NoteMidi(seconds, 96, 96, 0); }

struct Run {
  int status = -1;
  long peakKb = 0;
  double wall = 0.0;
};

Run Render(const std::string& midi, const std::string& wav) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // the child must not write what this process has buffered
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(QUORBEL_PROGRAM, "quorbel", "--midi", midi.c_str(), "--out", wav.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKb = usage.ru_maxrss;
  std::filesystem::remove(wav);
  return run;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quorbel-render-memory-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  setenv("QUORBEL_HEADLESS", "1", 1);
  std::printf("%-10s %12s %10s\n", "render", "peak RSS kB", "wall s");
  Run runs[2];
  const uint32_t lengths[2] = {60, 1200};
  for (int i = 0; i < 2; ++i) {
    const std::string midi = dir + "/" + std::to_string(lengths[i]) + ".mid";
    std::ofstream(midi, std::ios::binary) << MidiOf(lengths[i]);
    runs[i] = Render(midi, dir + "/out.wav");
    if (runs[i].status != 0) {
      std::fprintf(stderr, "the %u s render failed (status %d)\n", lengths[i], runs[i].status);
      fs::remove_all(dir);
      return 1;
    }
    std::printf("%-10s %12ld %10.2f\n", (std::to_string(lengths[i] / 60) + " min").c_str(), runs[i].peakKb,
                runs[i].wall);
  }
  fs::remove_all(dir);
  const double ratio = static_cast<double>(runs[1].peakKb) / static_cast<double>(runs[0].peakKb);
  std::printf("20 min / 1 min peak: %.3f (at most 1.10)\n", ratio);
  return ratio <= 1.10 ? 0 : 1;
}
