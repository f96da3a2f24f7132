// The fixed per-sample road: instructions per sample of the road workload (per voice two
// band-limited sawtooths, a resonant 2-pole low-pass and a gain) with 0, 1 and 128 voices
// sounding, counted by callgrind, so the figures do not depend on the machine's load. Two roads:
//
//  - its own: the notes handed to the program's render (the file device, the bridge, the block
//    processing and the generated code) into a target that keeps nothing. Each case renders its
//    held notes for 1 s and for 2 s at 44100 Hz, the instrumentation on from the end of the
//    preparation to the end of the render.
//  - the users': the executable renders the workload's ensemble file with a MIDI file of the
//    held notes on the transport into a 32-bit float WAV file (`quorbel ROAD.ens --midi ROAD.mid
//    --out X.wav --float --seconds S`), the whole run counted, for 1 s and for 3 s.
//
// The difference of a road's two counts over the frames between them is what one sample costs,
// with the start-up, the loading, the build and the note-ons cancelled. N=0 is that figure
// without a voice (the fixed cost per sample); N=1 and N=128 are the instructions per
// voice-sample over it. Goals: N=0 <= 120, N=1 <= 150, N=128 <= 10 on the users' road; the own
// road no worse than N=0 136.5, N=1 168.5, N=128 13.42.
//
//   bench_road                  runs every case under valgrind and prints the table
//   bench_road VOICES SECONDS   one render of the own road (what its runs do under callgrind)
//   bench_road --write VOICES ENSEMBLE MIDI   writes the users' road files of a case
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
#include "bench/NoteMidi.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/Backups.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace {

constexpr int kRate = 44100;
const int kVoiceCounts[] = {0, 1, 128};
const double kSeconds[] = {1.0, 2.0};
const int kUserSeconds[] = {1, 3};
// The held notes' MIDI file lasts 2 minutes (96 ticks a quarter at 120 BPM): longer than any
// render, which --seconds ends.
constexpr uint32_t kHeldTicks = 96 * 2 * 120;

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

// The instructions callgrind counted in one run of `argv` under it (with `callgrindArgs`), or -1.
double Count(const std::filesystem::path& out, const std::vector<std::string>& callgrindArgs,
             const std::vector<std::string>& argv) {
  std::vector<std::string> words = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.string()};
  words.insert(words.end(), callgrindArgs.begin(), callgrindArgs.end());
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  std::fflush(stdout);  // the child must not write what this process has buffered
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(127);
    execvp("valgrind", args.data());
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

// The own road: this program renders the case, counted from the end of the preparation.
double CountOwnRoad(const std::string& self, const std::filesystem::path& dir, int voices, double seconds) {
  const std::string v = std::to_string(voices), s = std::to_string(seconds);
  return Count(dir / ("road-" + v + "-" + s + ".cg"), {"--instr-atstart=no"}, {self, v, s});
}

// The users' road: the executable renders the case's files to a float WAV file, all counted.
// Each run starts from a settings folder of its own, empty, so the two lengths read the same
// settings at start-up and their difference holds the rendering alone.
double CountUsersRoad(const std::filesystem::path& dir, int voices, int seconds) {
  const std::string v = std::to_string(voices);
  const std::filesystem::path settings = dir / ("settings-" + v + "-" + std::to_string(seconds));
  std::filesystem::create_directories(settings);
  setenv("QUORBEL_SETTINGS_DIR", settings.c_str(), 1);
  return Count(dir / ("users-" + v + "-" + std::to_string(seconds) + ".cg"), {},
               {QUORBEL_PROGRAM, (dir / ("road-" + v + ".ens")).string(), "--midi", (dir / ("road-" + v + ".mid")).string(),
                "--out", (dir / "out.wav").string(), "--float", "--seconds", std::to_string(seconds)});
}

// The road workload's ensemble file (built by the demo tool's authoring API) and the MIDI file
// of its held notes.
int WriteUsersRoadFiles(int voices, const std::string& ensemblePath, const std::string& midiPath) {
  app::InstallProgramServices();
  GetBackupSettings().createBackups = 0;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::BuildRoadBenchEnsemble(*ensemble, voices);
  if (!SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(ensemblePath))) return 1;
  std::ofstream(midiPath, std::ios::binary) << bench::HeldNotesMidi(static_cast<uint32_t>(voices), kHeldTicks);
  return std::ifstream(midiPath).good() ? 0 : 1;
}

// Runs this program to write a case's files (in a child: the writing's services stay out of
// this process).
bool WriteCaseFiles(const std::string& self, const std::filesystem::path& dir, int voices) {
  const std::string v = std::to_string(voices);
  const std::string ens = (dir / ("road-" + v + ".ens")).string(), mid = (dir / ("road-" + v + ".mid")).string();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execl(self.c_str(), self.c_str(), "--write", v.c_str(), ens.c_str(), mid.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--write") return WriteUsersRoadFiles(std::atoi(argv[2]), argv[3], argv[4]);
  if (argc == 3) return RenderCase(std::atoi(argv[1]), std::atof(argv[2]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: bench_road [VOICES SECONDS | --write VOICES ENSEMBLE MIDI]\n");
    return 2;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_road." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The executable's settings stay in the folder; it opens no window.
  setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  setenv("QUORBEL_HEADLESS", "1", 1);
  std::vector<double> own, users;
  for (int voices : kVoiceCounts) {
    if (!WriteCaseFiles(self, dir, voices)) {
      std::fprintf(stderr, "bench_road: the files of %d voices cannot be written\n", voices);
      std::filesystem::remove_all(dir);
      return 1;
    }
    const double shorter = CountOwnRoad(self, dir, voices, kSeconds[0]);
    const double longer = CountOwnRoad(self, dir, voices, kSeconds[1]);
    const double userShorter = CountUsersRoad(dir, voices, kUserSeconds[0]);
    const double userLonger = CountUsersRoad(dir, voices, kUserSeconds[1]);
    if (shorter < 0 || longer < 0 || userShorter < 0 || userLonger < 0) {
      std::fprintf(stderr, "bench_road: a run of %d voices under valgrind failed (is valgrind installed?)\n",
                   voices);
      std::filesystem::remove_all(dir);
      return 1;
    }
    own.push_back((longer - shorter) / (kRate * (kSeconds[1] - kSeconds[0])));
    users.push_back((userLonger - userShorter) / (kRate * (kUserSeconds[1] - kUserSeconds[0])));
  }
  std::filesystem::remove_all(dir);
  std::printf("instructions per sample (N=0) and per voice-sample over N=0\n");
  std::printf("%8s %14s %10s %14s %10s\n", "voices", "users' road", "goal", "own road", "no worse");
  const char* userGoals[] = {"<= 120", "<= 150", "<= 10"};
  const char* ownGoals[] = {"<= 136.5", "<= 168.5", "<= 13.42"};
  for (size_t i = 0; i < own.size(); ++i) {
    const double u = i == 0 ? users[0] : (users[i] - users[0]) / kVoiceCounts[i];
    const double o = i == 0 ? own[0] : (own[i] - own[0]) / kVoiceCounts[i];
    std::printf("%8s %14.2f %10s %14.2f %10s\n", ("N=" + std::to_string(kVoiceCounts[i])).c_str(), u, userGoals[i], o,
                ownGoals[i]);
  }
  return 0;
}
