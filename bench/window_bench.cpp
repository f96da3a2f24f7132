// The idle window: the program's window run on the headless display (the demo on the file
// device), its toolbox's CPU label set to another text and painted, as the toolbox's timer does
// several times a second, and the whole window painted again; and the real program's idle main
// window, playing with its meters live, measured from outside.
//
//   bench_window [label|full]
//   valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=label.cg build/bench/bench_window label
//   tools/xvfb_run.sh build/bench/bench_window idle [SECONDS] [PROGRAM SWITCH...]
//
// Without `idle` it prints the wall time of one label repaint and of one full repaint (medians).
// Under callgrind only the measured repaints of the kind named are counted: the file's total
// ("summary") divided by the repaints the program prints is the instructions of one repaint.
// Goal: a label repaint within 0.2 M instructions.
//
// `idle` starts the program (`quorbel --alsa null` unless switches are given: the null device is
// paced at its rate) on the display with a MIDI file of notes on its transport (so the meters
// move), waits for its main window, lets it settle, and then for
// SECONDS (default 10) reads the CPU time of all its threads while a reference loop of this
// process spins on one core. It prints the program's CPU as a share of the wall time and as a
// ratio against the CPU time the reference loop got in the same seconds (what one core gave on
// this machine, shared with others, meanwhile), and the program's resident memory. Goals: the
// ratio within 3 %, resident memory within 150 MB. Exit status 1 when a goal is missed. Then
// each thread's share of that ratio, the costliest first, so the thread that costs is seen.
#include <valgrind/callgrind.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/MainModule.h"
#include "bench/NoteMidi.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/dialogs/StepSource.h"
#include "app/shell/ToolboxForm.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "pxg/ValueEdit.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepaints = 200;

// Runs `act` (which paints what it changed) `count` times, one round per step of the event
// source (the program's timer ticks between them, outside the measure); the median wall time of
// one round in microseconds. Callgrind counts only these rounds when `counted`.
double Measure(app::test::StepSource& source, VM::WKA::Application* application, VM::WKA::WindowBase& window,
               int count, bool counted, const std::function<void(int)>& act) {
  std::vector<double> times;
  std::vector<std::function<void()>> steps;
  for (int i = 0; i < count; ++i) {
    steps.push_back([&, i] {
      window.update();  // what the timer tick invalidated, outside the measure
      if (counted) CALLGRIND_START_INSTRUMENTATION;
      const Clock::time_point started = Clock::now();
      act(i);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
      if (counted) CALLGRIND_STOP_INSTRUMENTATION;
    });
  }
  source.setSteps(std::move(steps));
  // The start-up asked for the usage text only, which left a quit request behind.
  application->quitRequested = false;
  VM::WKA::messageLoop(application);
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 2];
}

// ---- the idle program, measured from outside

// User and system CPU seconds from the fields of a stat line that follow the command name.
double StatCpuSeconds(const std::string& afterName) {
  std::istringstream fields(afterName);
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of every thread of the process so far (user and system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: the fields follow its closing parenthesis.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  return StatCpuSeconds(text.substr(close + 2));
}

// The CPU seconds (user and system) of each thread of the process so far, by thread id, with
// the thread's name, from /proc/PID/task.
struct ThreadCpu {
  std::string name;
  double seconds = 0.0;
};
std::map<int, ThreadCpu> TaskCpuSeconds(pid_t pid) {
  std::map<int, ThreadCpu> threads;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const int tid = std::atoi(entry.path().filename().c_str());
    threads[tid] = {text.substr(open + 1, close - open - 1), StatCpuSeconds(text.substr(close + 2))};
  }
  return threads;
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"), -1 when missing.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// Whether the process shows a window on the display (xdotool asks the server).
bool ShowsWindow(pid_t pid) {
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return false;
  char line[64];
  const bool found = std::fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  return found;
}

double ThreadCpuSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

int RunIdle(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_window idle: no display (run it under tools/xvfb_run.sh)\n");
    return 2;
  }
  double seconds = 10.0;
  int first = 2;
  if (argc > 2 && std::atof(argv[2]) > 0.0) {
    seconds = std::atof(argv[2]);
    first = 3;
  }
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quorbel-idle-window-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  std::vector<std::string> switches;
  for (int i = first; i < argc; ++i) switches.emplace_back(argv[i]);
  if (switches.empty()) switches = {"--alsa", "null"};
  // A note each half second for as long as the run can last, on the transport: the meters move
  // all the while.
  const std::string midi = dir + "/notes.mid";
  std::ofstream(midi, std::ios::binary) << bench::NoteMidi(static_cast<uint32_t>(2 * seconds) + 120, 48, 48, 0);
  switches.push_back("--midi");
  switches.push_back(midi);
  setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  unsetenv("QUORBEL_HEADLESS");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    args.push_back(const_cast<char*>("quorbel"));
    for (std::string& a : switches) args.push_back(a.data());
    args.push_back(nullptr);
    execv(QUORBEL_PROGRAM, args.data());
    _exit(127);
  }
  auto stop = [&](int code) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(dir);
    return code;
  };
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  while (!ShowsWindow(pid)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "bench_window idle: the program ended before its window appeared\n");
      fs::remove_all(dir);
      return 1;
    }
    if (Clock::now() - started > std::chrono::seconds(30)) {
      std::fprintf(stderr, "bench_window idle: no window of the program within 30 s\n");
      return stop(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double shownAfter = std::chrono::duration<double>(Clock::now() - started).count();
  // The start-up's own work (loading, first paints, the demo's first notes) is not idle.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::atomic<bool> done{false};
  double reference = 0.0;
  std::thread spinner([&] {
    const double t0 = ThreadCpuSeconds();
    volatile uint64_t n = 0;
    while (!done.load(std::memory_order_relaxed)) n = n + 1;
    reference = ThreadCpuSeconds() - t0;
  });
  const std::map<int, ThreadCpu> threads0 = TaskCpuSeconds(pid);
  const double cpu0 = ProcessCpuSeconds(pid);
  const Clock::time_point wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = ProcessCpuSeconds(pid) - cpu0;
  const std::map<int, ThreadCpu> threads1 = TaskCpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  done.store(true);
  spinner.join();
  const long rssKb = StatusKb(pid, "VmRSS");
  const long peakKb = StatusKb(pid, "VmHWM");
  if (cpu0 < 0.0 || cpu < 0.0 || rssKb < 0) {
    std::fprintf(stderr, "bench_window idle: the program ended while measured\n");
    return stop(1);
  }
  const double ratio = reference > 0.0 ? cpu / reference : 0.0;
  std::printf("idle main window (%s), %.1f s measured, shown %.2f s after start\n", [&] {
    std::string text = "quorbel";
    for (const std::string& a : switches) text += " " + a;
    return text;
  }().c_str(), wall, shownAfter);
  std::printf("%-34s %10.3f s\n", "program CPU", cpu);
  std::printf("%-34s %10.2f %%\n", "program CPU / wall", 100.0 * cpu / wall);
  std::printf("%-34s %10.2f %%\n", "reference loop CPU / wall", 100.0 * reference / wall);
  std::printf("%-34s %10.2f %%   (goal <= 3 %%)\n", "program CPU / reference loop CPU", 100.0 * ratio);
  std::printf("%-34s %10.1f MB   (goal <= 150 MB)\n", "resident memory", rssKb / 1024.0);
  std::printf("%-34s %10.1f MB\n", "peak resident memory", peakKb / 1024.0);
  // Each thread's share against the reference loop (the clock ticks' granularity: 1/100 s),
  // the costliest first; threads that ended meanwhile count in the total only.
  std::vector<std::pair<double, std::string>> shares;
  for (const auto& [tid, now] : threads1) {
    const auto before = threads0.find(tid);
    const double used = now.seconds - (before != threads0.end() ? before->second.seconds : 0.0);
    const std::string name = tid == pid ? now.name + " (main)" : now.name;
    shares.emplace_back(used, std::to_string(tid) + " " + name);
  }
  std::sort(shares.begin(), shares.end(), std::greater<>());
  std::printf("threads (id, name): CPU / reference loop CPU\n");
  for (const auto& [used, name] : shares)
    std::printf("  %-32s %10.2f %%\n", name.c_str(), reference > 0.0 ? 100.0 * used / reference : 0.0);
  return stop(ratio <= 0.03 && rssKb <= 150 * 1024 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "idle") return RunIdle(argc, argv);
  if (!kind.empty() && kind != "label" && kind != "full") {
    std::fprintf(stderr, "usage: bench_window [label|full] | bench_window idle [SECONDS] [PROGRAM SWITCH...]\n");
    return 2;
  }
  static const char* program[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, program);
  if (!app::TheMainModule().init()) {
    std::fprintf(stderr, "bench_window: the main module does not start\n");
    return 1;
  }
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  app::test::StepSource source;
  platform::EventSource* previous = platform::setEventSource(&source);
  std::ostringstream err;
  std::unique_ptr<app::QuorbelMainWindow> window =
      app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  if (window == nullptr) {
    std::fprintf(stderr, "bench_window: %s\n", err.str().c_str());
    return 1;
  }
  auto* toolbox = dynamic_cast<app::ToolboxForm*>(app::GetProgramRoot().GetToolbox());
  auto* load = toolbox != nullptr ? dynamic_cast<VM::PXG::ValueEditControl*>(toolbox->getControl(37)) : nullptr;
  if (load == nullptr) {
    std::fprintf(stderr, "bench_window: the toolbox has no CPU label\n");
    return 1;
  }
  // Settle: the first paints of the window, its bar and its toolbox.
  Measure(source, application, *window, 3, false, [&](int) {
    window->invalidate();
    window->update();
  });
  // A label changes as the toolbox's timer changes it: the form manager paints the dirty
  // controls and presents them.
  VM::PXG::FormManager* forms = window->formManager();
  const double label = Measure(source, application, *window, kRepaints, kind == "label", [&](int i) {
    load->setLabel(i % 2 == 0 ? "12.5 %" : "13.5 %");
    forms->paint(forms->picture(), true);
  });
  const double full = Measure(source, application, *window, kRepaints, kind == "full", [&](int) {
    window->invalidate();
    window->update();
  });
  std::printf("idle window repaints, %d of each kind%s\n", kRepaints,
              kind.empty() ? "" : (" (callgrind counts the " + kind + " repaints)").c_str());
  std::printf("%-28s %10.1f us\n", "CPU label repaint (median)", label);
  std::printf("%-28s %10.1f us\n", "full repaint (median)", full);
  window.reset();
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  platform::setEventSource(previous);
  return 0;
}
