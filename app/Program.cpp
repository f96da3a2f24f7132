// The program's command line and the headless run: ensemble and MIDI from files or resources.
#include "app/Program.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

#include "app/JackPlayback.h"
#include "app/MidiFileReader.h"
#include "app/PlaybackFiles.h"
#include "app/Render.h"
#include "app/Startup.h"
#include "app/WavWriter.h"
#include "io/TInOut.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "wka/ResourceStream.h"

namespace app {
namespace {

constexpr const char* kUsage =
    "usage: quorbel [options] [FILE.ens]\n"
    "Renders a MIDI file through an ensemble and writes the sound to a WAV file, or plays it\n"
    "through a running JACK server.\n"
    "  FILE.ens         the ensemble to play (default: the demo ensemble the program carries)\n"
    "  --midi FILE.mid  the MIDI file to play on the transport, with its controllers and tempo\n"
    "                   changes (default: the embedded demo phrase, unless --play-file is given)\n"
    "  --play-file FILE a WAV or AIFF file the Player plays into the ensemble's Audio In\n"
    "  --record FILE.wav  with --jack: record the live output to a 16-bit WAV file\n"
    "  --out FILE.wav   the WAV file to write (default: out.wav)\n"
    "  --float          write 32-bit float samples (default: 16-bit)\n"
    "  --jack           play through the JACK server until interrupted (Ctrl+C): the MIDI file\n"
    "                   once, then the notes arriving at the MIDI input port\n"
    "  --help           this text\n";

// The embedded ensemble is read through the program's resource stream.
bool LoadEmbeddedEnsemble(TEnsemble& ensemble, std::string& error) {
  std::unique_ptr<VM::WKA::ResourceStream> resource(VM::WKA::Module::openResource(101, "PM", 1));
  if (!resource) return error = "the program carries no ensemble (resource PM 101)", false;
  TInOutStream stream(resource.get());
  CollectingSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  if (LoadEnsembleStream(&ensemble, stream, "the embedded ensemble")) return true;
  error = "the embedded ensemble does not load: " + sink.text;
  return false;
}

bool LoadEnsemble(TEnsemble& ensemble, const std::string& path, std::string& error) {
  if (!std::ifstream(path)) return error = "cannot open " + path, false;
  if (!platform::isRegularFile(path)) return error = path + " is not a file", false;
  CollectingSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  if (LoadEnsembleFile(&ensemble, VM::QB::FileName(path))) return true;
  error = path + ": " + (sink.text.empty() ? std::string("not an ensemble") : sink.text);
  return false;
}

// Set by SIGINT and SIGTERM while the program plays through JACK.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

// Catches SIGINT and SIGTERM for its lifetime, then puts the previous handlers back.
class ScopedStopSignals {
 public:
  ScopedStopSignals() {
    gStopRequested.store(false);
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~ScopedStopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  ScopedStopSignals(const ScopedStopSignals&) = delete;
  ScopedStopSignals& operator=(const ScopedStopSignals&) = delete;

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

// The word after a switch that needs a file name. A missing or empty word and a following
// switch are refused: "--out --float" must not write a file named "--float".
bool TakeFileName(const std::vector<std::string>& args, size_t& i, std::string& value, std::string& error) {
  const std::string& name = args[i];
  if (i + 1 >= args.size()) return error = name + " needs a file name", false;
  const std::string& next = args[i + 1];
  if (next.empty()) return error = name + " needs a file name, not an empty word", false;
  if (next.rfind("--", 0) == 0)
    return error = name + " needs a file name, not the switch " + next + " (a file of that name is ./" + next + ")",
           false;
  value = args[++i];
  return true;
}

// Ignores SIGXFSZ for its lifetime: a write beyond the file-size limit then fails with an error
// the writer handles (removing its temporary file) instead of killing the program.
class ScopedFileSizeSignal {
 public:
  ScopedFileSizeSignal() {
    struct sigaction sa = {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, &old_);
  }
  ~ScopedFileSizeSignal() { sigaction(SIGXFSZ, &old_, nullptr); }
  ScopedFileSizeSignal(const ScopedFileSizeSignal&) = delete;
  ScopedFileSizeSignal& operator=(const ScopedFileSizeSignal&) = delete;

 private:
  struct sigaction old_ = {};
};

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string ensemblePath, midiPath, playPath, recordPath, outPath = "out.wav";
  WavSampleFormat format = WavSampleFormat::kPcm16;
  bool jack = false, fileOptions = false;
  auto usageError = [&](const std::string& text) {
    err << "quorbel: " << text << "\n" << kUsage;
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string error;
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--play-file" || a == "--record") {
      if (!TakeFileName(args, i, a == "--record" ? recordPath : playPath, error)) return usageError(error);
    } else if (a == "--midi" || a == "--out") {
      if (!TakeFileName(args, i, a == "--midi" ? midiPath : outPath, error)) return usageError(error);
      fileOptions = fileOptions || a == "--out";
    } else if (a == "--float") {
      format = WavSampleFormat::kFloat32;
      fileOptions = true;
    } else if (a == "--jack") {
      jack = true;
    } else if (a.empty()) {
      return usageError("an empty word is not an ensemble file name");
    } else if (a[0] == '-') {
      return usageError("unknown option " + a);
    } else if (!ensemblePath.empty()) {
      return usageError("one ensemble at a time (" + ensemblePath + " and " + a + ")");
    } else {
      ensemblePath = a;
    }
  }

  if (jack && fileOptions) {
    err << "quorbel: --jack plays live and writes no file (--out, --float)\n" << kUsage;
    return 2;
  }
  if (!jack && !recordPath.empty()) return usageError("--record records a live run (--jack); a render writes --out");
  // Writing over a file being read would destroy it: compared by identity, so another spelling
  // of the path or a link to the file is refused too.
  if (!jack) {
    for (const auto& [input, role] : {std::pair{&ensemblePath, "the ensemble"}, std::pair{&midiPath, "the MIDI file"},
                                      std::pair{&playPath, "the file to play"}})
      if (!input->empty() && platform::isSameEntry(outPath, *input))
        return usageError("--out " + outPath + " is " + role + " being read; the output needs another file");
  }

  if (!StartProgram()) {
    err << "quorbel: the general library could not be started\n";
    return 1;
  }
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  PlaybackFiles files(*ensemble);
  std::string error;
  // An ensemble file loads the MIDI file of the same name beside it, ready to be played.
  files.BeforeOpenEnsemble();
  if (!(ensemblePath.empty() ? LoadEmbeddedEnsemble(*ensemble, error) : LoadEnsemble(*ensemble, ensemblePath, error))) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  if (!ensemblePath.empty()) files.AfterOpenEnsemble(ensemblePath);
  // A MIDI file plays on the transport through the ensemble's MIDI file player; the demo phrase
  // plays as notes at their times when nothing else is given.
  MidiFile midi;
  bool ready = true;
  if (!midiPath.empty()) {
    ready = files.PlayMidiFile(midiPath, error);
  } else if (playPath.empty()) {
    const auto bytes = platform::findResource(platform::instanceModule(), "MIDI", 1);
    ready = bytes ? ReadMidiFile(*bytes, midi, error) : (error = "the program carries no demo phrase", false);
  }
  if (ready && !playPath.empty()) ready = files.OpenPlayerFile(playPath, error);
  if (!ready) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  auto start = [&](std::string& startError) { return files.Start(recordPath, startError); };
  const std::string what = ensemblePath.empty() ? std::string("the embedded ensemble") : ensemblePath;
  if (jack) {
    // A live run listens to OSC when it did at the end of the last run.
    if (!StartOscFromSettings(*ensemble)) err << "quorbel: OSC could not open its network port\n";
    ScopedStopSignals signals;
    const int status = PlayThroughJack(*ensemble, midi.events, JackDeviceOptions{}, gStopRequested, what, out, err, start);
    files.Finish();
    return status;
  }
  RenderResult result;
  const double phraseEnd = midi.events.empty() ? 0.0 : midi.events.back().seconds;
  bool written = RenderEnsemble(*ensemble, midi.events, std::max(0.0, files.GetSeconds() - phraseEnd) + 1.5, result,
                                error, start);
  if (written) {
    ScopedFileSizeSignal fileSizeSignal;
    written = WriteWavFile(outPath, result.samples, 2, result.sampleRate, format, error);
  }
  if (!written) {
    err << "quorbel: " << error << "\n";
    return 1;
  }
  const std::string played = !midiPath.empty() ? midiPath : playPath.empty() ? std::string("the demo phrase") : "";
  out << "quorbel: no audio device in use; rendered " << what
      << (played.empty() ? std::string() : " playing " + played)
      << (playPath.empty() ? std::string() : " with " + playPath + " at its Audio In") << " to " << outPath << " ("
      << result.samples.size() / 2 / result.sampleRate << " s)\n";
  return 0;
}

}  // namespace app
