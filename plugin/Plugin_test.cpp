// A host built on lilv loads the plugin bundle from the build tree and drives it as an audio
// host does: ports, notes, parameter ports, state saved and restored, and lv2info's listing.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/program/OutputClipTestSupport.h"
#include "app/program/ProgramAudio.h"
#include "app/program/RecallTestSupport.h"
#include "app/shell/Startup.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "control/CtrlValuePath.h"
#include "control/TCtrlParam.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "io/TInOut.h"
#include "plugin/PluginDescription.h"
#include "plugin/PluginInstance.h"
#include "app/shell/StartUpChecksTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

// The heap and lock counts of run; this file defines the probe for the test program.
#define QUORBEL_ALLOCATION_PROBE_DEFINE
#include "platform/AllocationProbeTestSupport.h"
#include "platform/TimerService.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

// The host's URID map and unmap.
struct Uris {
  std::vector<std::string> names;
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& names = static_cast<Uris*>(handle)->names;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == uri) return static_cast<LV2_URID>(i + 1);
    names.emplace_back(uri);
    return static_cast<LV2_URID>(names.size());
  }
  static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto& names = static_cast<Uris*>(handle)->names;
    return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr;
  }
};

// The bytes of the ensemble state a retrieve hands the plugin.
struct FakeState {
  std::vector<uint8_t> bytes;
  LV2_URID type = 0;
  static const void* Retrieve(LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* s = static_cast<FakeState*>(handle);
    *size = s->bytes.size();
    *type = s->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return s->bytes.data();
  }
  static LV2_State_Status Store(LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type,
                                uint32_t) {
    auto* s = static_cast<FakeState*>(handle);
    s->bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    s->type = type;
    return LV2_STATE_SUCCESS;
  }
};

class Host {
 public:
  Host() {
    map_ = {&uris_, &Uris::Map};
    unmap_ = {&uris_, &Uris::Unmap};
    mapFeature_ = {LV2_URID__map, &map_};
    unmapFeature_ = {LV2_URID__unmap, &unmap_};
    features_ = {&mapFeature_, &unmapFeature_, nullptr};
    world_ = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, QUORBEL_PLUGIN_BUNDLE);
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world_, plugin::kPluginUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    midiEvent_ = Uris::Map(&uris_, LV2_MIDI__MidiEvent);
    chunk_ = Uris::Map(&uris_, LV2_ATOM__Chunk);
    stateChanged_ = Uris::Map(&uris_, LV2_STATE__StateChanged);
    lv2_atom_forge_init(&forge_, &map_);
    for (auto& channel : audio_) channel.assign(kBlock, 0.0f);
    // A host starts each control port at the default the bundle gives it.
    for (uint32_t p = 0; p < plugin::kParameterPorts; ++p) params_[p] = plugin_ != nullptr ? PortRange(p).defaultValue : 0.0f;
  }
  ~Host() {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }

  const LilvPlugin* Plugin() const { return plugin_; }
  LilvWorld* World() const { return world_; }
  LilvInstance* Instantiate(double rate = kRate, bool withMap = true) {
    const LV2_Feature* none[] = {nullptr};
    return lilv_plugin_instantiate(plugin_, rate, withMap ? features_.data() : none);
  }

  // The instance, its ports connected and activated.
  bool Start() {
    instance_ = Instantiate();
    if (instance_ == nullptr) return false;
    for (uint32_t c = 0; c < plugin::kAudioPorts; ++c)
      lilv_instance_connect_port(instance_, plugin::kFirstAudioPort + c, audio_[c].data());
    lilv_instance_connect_port(instance_, plugin::kEventsInPort, in_.data());
    lilv_instance_connect_port(instance_, plugin::kEventsOutPort, out_.data());
    for (uint32_t p = 0; p < plugin::kParameterPorts; ++p)
      lilv_instance_connect_port(instance_, plugin::kFirstParameterPort + p, &params_[p]);
    lilv_instance_activate(instance_);
    return true;
  }

  // One block with the MIDI messages (frame, three bytes); the first two outputs are kept as
  // interleaved stereo, the events output's MIDI and state notices are counted. counted gets
  // what the plugin's run asked of the heap and the locks.
  void Run(const std::vector<std::pair<uint32_t, std::array<uint8_t, 3>>>& midi = {},
           probe::Counts* counted = nullptr) {
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(in_.data()), in_.size() * sizeof in_[0]);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge_, &frame, 0);
    for (const auto& [at, bytes] : midi) {
      lv2_atom_forge_frame_time(&forge_, at);
      const uint32_t length = (bytes[0] & 0xF0) == 0xC0 ? 2 : 3;
      lv2_atom_forge_atom(&forge_, length, midiEvent_);
      lv2_atom_forge_write(&forge_, bytes.data(), length);
    }
    lv2_atom_forge_pop(&forge_, &frame);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
    out->atom.type = 0;
    out->atom.size = static_cast<uint32_t>(out_.size() * sizeof out_[0] - sizeof(LV2_Atom));
    {
      probe::Scope scope;
      lilv_instance_run(instance_, kBlock);
      if (counted != nullptr) *counted = scope.Taken();
    }
    for (uint32_t i = 0; i < kBlock; ++i) {
      samples.push_back(audio_[0][i]);
      samples.push_back(audio_[1][i]);
    }
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
      if (ev->body.type == midiEvent_) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
        midiOut.push_back({bytes[0], ev->body.size > 1 ? bytes[1] : uint8_t(0), ev->body.size > 2 ? bytes[2] : uint8_t(0)});
      }
      if (lv2_atom_forge_is_object_type(&forge_, ev->body.type) &&
          reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype == stateChanged_)
        ++stateNotices;
    }
  }
  void RunFor(double seconds) {
    for (int b = 0; b < static_cast<int>(seconds * kRate / kBlock); ++b) Run();
  }
  // Blocks with pauses between them for about ten timer periods: what the instance's control
  // thread has to do after a restore (a deferred rebuild that waits for a block) is done then.
  void Settle() {
    for (int i = 0; i < 40; ++i) {
      Run();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  float& Parameter(uint32_t p) { return params_[p]; }
  // The parameter port's range and default as the bundle gives them to the host.
  struct Range {
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
  };
  Range PortRange(uint32_t p) const {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, plugin::kFirstParameterPort + p);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin_, port, &def, &min, &max);
    Range r;
    if (def != nullptr) r.defaultValue = lilv_node_as_float(def);
    if (min != nullptr) r.minimum = lilv_node_as_float(min);
    if (max != nullptr) r.maximum = lilv_node_as_float(max);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    return r;
  }
  // The port value of a parameter's 0..1 form: the port spans its control's range.
  float PortValue(uint32_t p, float linear) const {
    const Range r = PortRange(p);
    return r.minimum + linear * (r.maximum - r.minimum);
  }

  // The plugin's state as the host keeps it in a session (Turtle text), and back.
  std::string SaveState() {
    LilvState* state = lilv_state_new_from_instance(plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr,
                                                    &PortValue, this, 0, nullptr);
    if (state == nullptr) return {};
    char* text = lilv_state_to_string(world_, &map_, &unmap_, state, "urn:quorbel:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return result;
  }
  bool RestoreState(const std::string& text) {
    LilvState* state = lilv_state_new_from_string(world_, &map_, text.c_str());
    if (state == nullptr) return false;
    lilv_state_restore(state, instance_, &SetPortValue, this, 0, features_.data());
    lilv_state_free(state);
    return true;
  }
  // The plugin's state interface called directly.
  const LV2_State_Interface* StateInterface() const {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  }
  LV2_Handle Handle() const { return lilv_instance_get_handle(instance_); }
  // Restores the ensemble state from the bytes, of the type given (0: a chunk).
  LV2_State_Status RestoreChunk(std::vector<uint8_t> bytes, LV2_URID type = 0) {
    FakeState state;
    state.bytes = std::move(bytes);
    state.type = type != 0 ? type : chunk_;
    return StateInterface()->restore(Handle(), &FakeState::Retrieve, &state, 0, nullptr);
  }
  LV2_URID Chunk() const { return chunk_; }
  // The plugin's program list.
  const plugin::ProgramsInterface* Programs() const {
    return static_cast<const plugin::ProgramsInterface*>(
        lilv_instance_get_extension_data(instance_, plugin::kProgramsInterfaceUri));
  }

  std::vector<float> samples;  // interleaved stereo of the first pair
  std::vector<std::array<uint8_t, 3>> midiOut;  // the events output's MIDI messages
  int stateNotices = 0;

 private:
  static const void* PortValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Host*>(data);
    for (uint32_t p = 0; p < plugin::kParameterPorts; ++p) {
      if (std::string(symbol) != "param_" + std::to_string(p + 1)) continue;
      *size = sizeof(float);
      *type = Uris::Map(&host->uris_, LV2_ATOM__Float);
      return &host->params_[p];
    }
    *size = 0;
    *type = 0;
    return nullptr;
  }
  static void SetPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    auto* host = static_cast<Host*>(data);
    for (uint32_t p = 0; p < plugin::kParameterPorts; ++p)
      if (std::string(symbol) == "param_" + std::to_string(p + 1) && size == sizeof(float))
        std::memcpy(&host->params_[p], value, sizeof(float));
  }

  Uris uris_;
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
  LV2_Feature mapFeature_, unmapFeature_;
  std::array<const LV2_Feature*, 3> features_;
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  LV2_URID midiEvent_ = 0, chunk_ = 0, stateChanged_ = 0;
  LV2_Atom_Forge forge_;
  std::array<std::vector<float>, plugin::kAudioPorts> audio_;
  std::vector<uint64_t> in_ = std::vector<uint64_t>(1024);
  std::vector<uint64_t> out_ = std::vector<uint64_t>(4096);
  std::array<float, plugin::kParameterPorts> params_;
};

double Peak(const std::vector<float>& x, size_t firstFrame, size_t frames) {
  double peak = 0.0;
  for (size_t i = firstFrame * 2; i < (firstFrame + frames) * 2 && i < x.size(); ++i)
    peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
  return peak;
}

// The held note's pitch in cents from A4, measured in the second half of a one-second hold.
double CentsOfHeldA4(Host& host) {
  host.samples.clear();
  host.Run({{10, {0x90, 69, 100}}});
  host.RunFor(1.0);
  const double hz = app::PeakHz(host.samples, 24000, 16384, 440.0 * 0.985, 440.0 * 1.015, kRate);
  host.Run({{0, {0x80, 69, 0}}});
  host.RunFor(1.5);
  return 1200.0 * std::log2(hz / 440.0);
}

// What look answers of the ensemble read from the stream, through this process's own copy
// of the instrument, loaded as an instance loads it.
template <typename Look>
auto Inspect(TInOut& stream, Look look) {
  app::StartProgramWithoutDevices();
  TQuorbel root;
  root.CreateEnsemble();
  EXPECT_TRUE(LoadEnsembleStream(root.GetEnsemble(), stream, "the ensemble"));
  // As the instance loads an ensemble.
  root.WrapInMasterInstrument(root.GetEnsemble());
  const auto answer = look(root);
  root.Close();
  return answer;
}

// ... of a saved state's chunk.
template <typename Look>
auto InspectChunk(const std::vector<uint8_t>& chunk, Look look) {
  MemoryFile stream;
  stream.openBuffer(1, const_cast<uint8_t*>(chunk.data()), static_cast<unsigned>(chunk.size()));
  return Inspect(stream, look);
}

float FirstParameter(TQuorbel& root) { return root.getParameter(0, 0); }

// ... of the embedded ensemble.
float EmbeddedFirstParameter() {
  float value = -1.0f;
  EXPECT_TRUE(app::ReadProgramEnsemble([&](TInOut& stream) {
    value = Inspect(stream, FirstParameter);
    return true;
  }));
  return value;
}

// The root controller's answers for the host parameters of the embedded ensemble, one per
// parameter port; an index without a control keeps the record's empty range.
std::vector<VM::XJ::ParameterProperties> EmbeddedProperties() {
  std::vector<VM::XJ::ParameterProperties> all(plugin::kParameterPorts);
  EXPECT_TRUE(app::ReadProgramEnsemble([&](TInOut& stream) {
    Inspect(stream, [&](TQuorbel& root) {
      for (uint32_t i = 0; i < plugin::kParameterPorts; ++i) {
        VM::XJ::ParameterProperties& p = all[i];
        p.maxNameLength = 64;
        p.minimum = p.maximum = p.defaultValue = 0.0f;
        root.getParameterProperties(static_cast<int32_t>(i), p);
      }
      return 0;
    });
    return true;
  }));
  return all;
}

// The embedded ensemble's host parameters as the root controller answers them (0..1).
std::vector<float> EmbeddedValues() {
  std::vector<float> all(plugin::kParameterPorts);
  EXPECT_TRUE(app::ReadProgramEnsemble([&](TInOut& stream) {
    Inspect(stream, [&](TQuorbel& root) {
      for (uint32_t i = 0; i < plugin::kParameterPorts; ++i) all[i] = root.getParameter(static_cast<int32_t>(i), 0);
      return 0;
    });
    return true;
  }));
  return all;
}

std::vector<uint8_t> SavedChunk(Host& host) {
  FakeState state;
  EXPECT_EQ(host.StateInterface()->save(host.Handle(), &FakeState::Store, &state, 0, nullptr), LV2_STATE_SUCCESS);
  EXPECT_EQ(state.type, host.Chunk());
  return state.bytes;
}

// The plug-in face, made in this process as a host's instantiation makes it: every routine
// table, hook and service the engine, the handlers and the OSC manager declare is filled (those
// of a display excepted), and the embedded ensemble's engine runs with the face's hooks.
TEST(Plugin, TheInstanceFillsEveryTableAndHooksItsEngine) {
  Uris uris;
  LV2_URID_Map map{&uris, &Uris::Map};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* const features[] = {&mapFeature, nullptr};
  std::string error;
  std::unique_ptr<plugin::PluginInstance> instance(plugin::PluginInstance::Create(kRate, features, error));
  ASSERT_NE(instance, nullptr) << error;
  app::test::ExpectEveryTableAndServiceFilled(false);
  ASSERT_NE(instance->GetRoot().GetEnsemble(), nullptr);
  app::test::ExpectEngineHooked(*instance->GetRoot().GetEnsemble());
}

TEST(Plugin, TheBundleDescribesTheInstrumentsPinsMidiAndParameters) {
  Host host;
  ASSERT_NE(host.Plugin(), nullptr) << "the bundle is not found in " << QUORBEL_PLUGIN_BUNDLE;
  LilvNode* name = lilv_plugin_get_name(host.Plugin());
  EXPECT_STREQ(lilv_node_as_string(name), VM::XJ::productName().c_str());
  lilv_node_free(name);
  EXPECT_EQ(lilv_plugin_get_num_ports(host.Plugin()), plugin::kPortCount);
  LilvNode* type = lilv_new_uri(host.World(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  LilvNode* instrument = lilv_new_uri(host.World(), LV2_CORE__InstrumentPlugin);
  EXPECT_TRUE(lilv_world_ask(host.World(), lilv_plugin_get_uri(host.Plugin()), type, instrument));
  lilv_node_free(instrument);
  lilv_node_free(type);
  struct Case {
    uint32_t index;
    const char* symbol;
    const char* name;
  };
  for (const Case& c : {Case{0, "out_1", "Quorbel 1+2 L"}, Case{1, "out_2", "Quorbel 1+2 R"},
                        Case{15, "out_16", "Quorbel 15+16 R"}, Case{16, "events_in", "MIDI In"},
                        Case{17, "events_out", "MIDI Out"}}) {
    const LilvPort* port = lilv_plugin_get_port_by_index(host.Plugin(), c.index);
    ASSERT_NE(port, nullptr) << c.index;
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(host.Plugin(), port)), c.symbol);
    LilvNode* portName = lilv_port_get_name(host.Plugin(), port);
    EXPECT_STREQ(lilv_node_as_string(portName), c.name);
    lilv_node_free(portName);
  }
  // lv2info, a host of its own, reads the bundle without complaint.
  const std::string command = "LV2_PATH=" QUORBEL_PLUGIN_PATH " lv2info " + std::string(plugin::kPluginUri) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) listing.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << listing;
  for (const char* word : {"out_16", "events_in", "param_128", "state#interface", "lv2ext/programs#Interface"})
    EXPECT_NE(listing.find(word), std::string::npos) << word << " missing in\n" << listing;
  EXPECT_EQ(listing.find("error"), std::string::npos) << listing;
  // The parameters by name: lv2info shows each port's name and range.
  const std::string first = EmbeddedProperties()[0].name;
  EXPECT_TRUE(!first.empty() && first.rfind("unused", 0) != 0 && first.rfind("reserved", 0) != 0) << first;
  EXPECT_NE(listing.find("Name:        " + first), std::string::npos) << first << " missing in\n" << listing;
  const std::string last = EmbeddedProperties().back().name;
  EXPECT_NE(listing.find("Name:        " + last + "\n"), std::string::npos) << last << " missing in\n" << listing;
}

// The output of a shell command with its exit status.
std::pair<int, std::string> Command(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string text;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  return {pclose(pipe), text};
}

// The bundle's library carries no debug information (the build tree keeps the one that does),
// and the validator of the installed LV2 specification finds nothing in its description.
TEST(Plugin, TheBundleIsStrippedAndValidates) {
  const auto [listed, sections] = Command("readelf -S --wide " QUORBEL_PLUGIN_BUNDLE "quorbel.so");
  ASSERT_EQ(listed, 0) << sections;
  EXPECT_NE(sections.find(".dynsym"), std::string::npos) << sections;
  EXPECT_EQ(sections.find(".debug_"), std::string::npos) << sections;
  if (Command("command -v lv2_validate && command -v sord_validate").first != 0)
    GTEST_SKIP() << "lv2_validate or sord_validate is not installed";
  const auto [status, text] =
      Command("lv2_validate " QUORBEL_PLUGIN_BUNDLE "manifest.ttl " QUORBEL_PLUGIN_BUNDLE "quorbel.ttl");
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Found 0 errors"), std::string::npos) << text;
  EXPECT_EQ(text.find("warning"), std::string::npos) << text;
  EXPECT_EQ(text.find("error:"), std::string::npos) << text;
}

// Every parameter port carries the name and range the root controller gives its host parameter
// for the embedded ensemble, and as its default the value the ensemble holds (a host starts the
// port there, and the instance plays the port's value); an index without a control is named as
// unused and keeps the 0..1 form.
TEST(Plugin, TheParameterPortsAreTheEmbeddedEnsemblesHostParameters) {
  Host host;
  ASSERT_NE(host.Plugin(), nullptr);
  int named = 0;
  const std::vector<VM::XJ::ParameterProperties> all = EmbeddedProperties();
  const std::vector<float> values = EmbeddedValues();
  for (uint32_t p = 0; p < plugin::kParameterPorts; ++p) {
    SCOPED_TRACE("parameter " + std::to_string(p + 1));
    const VM::XJ::ParameterProperties& want = all[p];
    const LilvPort* port = lilv_plugin_get_port_by_index(host.Plugin(), plugin::kFirstParameterPort + p);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(std::string(lilv_node_as_string(lilv_port_get_symbol(host.Plugin(), port))), "param_" + std::to_string(p + 1));
    LilvNode* name = lilv_port_get_name(host.Plugin(), port);
    EXPECT_EQ(std::string(lilv_node_as_string(name)), want.name);
    lilv_node_free(name);
    const Host::Range got = host.PortRange(p);
    if (want.minimum == want.maximum) {
      EXPECT_EQ(got.minimum, 0.0f);
      EXPECT_EQ(got.maximum, 1.0f);
      continue;
    }
    ++named;
    EXPECT_FLOAT_EQ(got.minimum, std::min(want.minimum, want.maximum));
    EXPECT_FLOAT_EQ(got.maximum, std::max(want.minimum, want.maximum));
    EXPECT_NEAR(got.defaultValue, want.minimum + values[p] * (want.maximum - want.minimum),
                1e-5f * std::max(1.0f, std::fabs(want.maximum - want.minimum)));
  }
  EXPECT_GT(named, 2) << "the demo's controls have ranges";
  // Past the last control: unused, or reserved within an instrument's range of ids.
  EXPECT_TRUE(all.back().name.rfind("unused (", 0) == 0 || all.back().name.rfind("reserved", 0) == 0)
      << "the demo has fewer parameters than ports";
}

TEST(Plugin, ANoteThroughTheMidiInputSoundsInTuneAndEnds) {
  Host host;
  ASSERT_TRUE(host.Start());
  host.RunFor(0.2);
  EXPECT_LT(Peak(host.samples, 0, host.samples.size() / 2), 1e-6) << "no note, no sound";
  const double cents = CentsOfHeldA4(host);
  EXPECT_LT(std::fabs(cents), 8.0) << cents;
  EXPECT_GT(Peak(host.samples, 12000, 24000), 0.01);
  EXPECT_LT(Peak(host.samples, host.samples.size() / 2 - 4800, 4800), 1e-4) << "the released note dies away";
}

TEST(Plugin, InstantiationNeedsAMapAUsableRateAndNoOtherInstance) {
  Host host;
  struct Case {
    double rate;
    bool withMap;
  };
  for (const Case& c : {Case{kRate, false}, Case{0.0, true}, Case{-48000.0, true}, Case{1e9, true}}) {
    LilvInstance* refused = host.Instantiate(c.rate, c.withMap);
    EXPECT_EQ(refused, nullptr) << c.rate << " " << c.withMap;
    if (refused != nullptr) lilv_instance_free(refused);
  }
  ASSERT_TRUE(host.Start());
  LilvInstance* second = host.Instantiate();
  EXPECT_EQ(second, nullptr);
  if (second != nullptr) lilv_instance_free(second);
}

TEST(Plugin, AParameterPortMovesItsControlAndStateKeepsIt) {
  Host host;
  ASSERT_TRUE(host.Start());
  host.Run();
  const std::vector<uint8_t> first = SavedChunk(host);
  ASSERT_GT(InspectChunk(first, [](TQuorbel& root) { return root.getNumParameters(0); }), 0)
      << "the embedded ensemble has no host parameter";
  const float before = InspectChunk(first, FirstParameter);
  // The host's ports at their defaults leave the ensemble's values as they are.
  EXPECT_NEAR(before, EmbeddedFirstParameter(), 1e-4f);
  const float wanted = before < 0.5f ? 0.75f : 0.25f;
  // The port holds the control's value: its range's point of the 0..1 form.
  host.Parameter(0) = host.PortValue(0, wanted);
  host.Run();
  EXPECT_NEAR(InspectChunk(SavedChunk(host), FirstParameter), wanted, 0.02f);

  // A session saved now and restored after another move brings the saved value back.
  const std::string session = host.SaveState();
  ASSERT_FALSE(session.empty());
  host.Parameter(0) = host.PortValue(0, 1.0f - wanted);
  host.Run();
  EXPECT_NEAR(InspectChunk(SavedChunk(host), FirstParameter), 1.0f - wanted, 0.02f);
  ASSERT_TRUE(host.RestoreState(session));
  host.Run();
  EXPECT_NEAR(InspectChunk(SavedChunk(host), FirstParameter), wanted, 0.02f);
  EXPECT_LT(std::fabs(CentsOfHeldA4(host)), 8.0) << "the restored ensemble plays";
}

TEST(Plugin, ABadStateIsRefusedAndTheInstrumentStillPlays) {
  Host host;
  ASSERT_TRUE(host.Start());
  host.Run();
  const std::vector<uint8_t> damaged = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(host.RestoreChunk(damaged), LV2_STATE_ERR_UNKNOWN);
  EXPECT_EQ(host.RestoreChunk(damaged, host.Chunk() + 1000), LV2_STATE_ERR_BAD_TYPE);
  EXPECT_LT(std::fabs(CentsOfHeldA4(host)), 8.0);
}

// How much of a held A4's sound lies high: the energy of the left channel's differences over
// its own, in the second quarter of a second's hold.
double Brightness(Host& host) {
  host.samples.clear();
  host.Run({{0, {0x90, 69, 100}}});
  host.RunFor(0.5);
  host.Run({{0, {0x80, 69, 0}}});
  host.RunFor(1.0);
  double energy = 0.0, differences = 0.0;
  for (size_t i = 12000; i < 24000; ++i) {
    const double x = host.samples[2 * i], previous = host.samples[2 * i - 2];
    energy += x * x;
    differences += (x - previous) * (x - previous);
  }
  return energy > 0.0 ? differences / energy : 0.0;
}

// The first port (the demo's Cutoff) set before the first block at its minimum, its default and
// its maximum: the ensemble takes each value in that block, and the sound grows brighter.
TEST(Plugin, AParameterSetBeforeTheFirstBlockPlaysFromIt) {
  ASSERT_EQ(EmbeddedProperties()[0].name, "Cutoff");
  double brightness[3] = {};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    Host host;
    const Host::Range range = host.PortRange(0);
    const float linear = k == 0 ? 0.0f : k == 2 ? 1.0f : (range.defaultValue - range.minimum) / (range.maximum - range.minimum);
    host.Parameter(0) = host.PortValue(0, linear);
    ASSERT_TRUE(host.Start());
    host.Run();
    EXPECT_NEAR(InspectChunk(SavedChunk(host), FirstParameter), linear, 0.01f);
    brightness[k] = Brightness(host);
  }
  EXPECT_LT(brightness[0] * 1.2, brightness[1]);
  EXPECT_LT(brightness[1] * 1.2, brightness[2]);
}

// A value the host sets right after a restore holds from the next block, after a restore of the
// ensemble chunk alone and after a session's (whose port values the host sets too).
TEST(Plugin, AValueSetRightAfterARestorePlays) {
  Host host;
  ASSERT_TRUE(host.Start());
  host.Run();
  const std::vector<uint8_t> saved = SavedChunk(host);
  const std::string session = host.SaveState();
  ASSERT_FALSE(session.empty());
  const float kept = InspectChunk(saved, FirstParameter);
  for (const bool wholeSession : {false, true}) {
    SCOPED_TRACE(wholeSession ? "session" : "chunk");
    const float wanted = wholeSession ? (kept < 0.5f ? 0.9f : 0.1f) : (kept < 0.5f ? 0.8f : 0.2f);
    ASSERT_TRUE(wholeSession ? host.RestoreState(session) : host.RestoreChunk(saved) == LV2_STATE_SUCCESS);
    host.Parameter(0) = host.PortValue(0, wanted);
    host.Run();
    EXPECT_NEAR(InspectChunk(SavedChunk(host), FirstParameter), wanted, 0.01f);
  }
}

// The embedded ensemble after edit, as the bytes of a state.
std::vector<uint8_t> EditedEnsemble(const std::function<void(TQuorbel&)>& edit) {
  app::StartProgramWithoutDevices();
  TQuorbel root;
  root.CreateEnsemble();
  TEnsemble* ensemble = root.GetEnsemble();
  EXPECT_TRUE(app::ReadProgramEnsemble(
      [&](TInOut& stream) { return LoadEnsembleStream(ensemble, stream, "the embedded ensemble"); }));
  GetAudioEngine(ensemble)->UpdateAfterChange(ensemble->GetRootModule());
  edit(root);
  MemoryFile out;
  out.openOwned(3, 1u << 16, 1u << 16);
  WriteEnsembleStructure(ensemble, out);
  std::vector<uint8_t> bytes(out.data(), out.data() + out.usedSize());
  root.Close();
  return bytes;
}

// Program 1 of the snapshot master stored, program 0 current, programs recalled by MIDI and
// sent on MIDI channel 1.
std::vector<uint8_t> EnsembleWithProgramOne() {
  return EditedEnsemble([](TQuorbel& root) {
    TInstr* master = root.GetSnapMaster();
    master->SetSendChannel(1);
    master->SetRecallByMidi(1);
    EXPECT_GE(master->StoreSnapshot(1, TStr("Bright"), false, 0), 0);
    master->SetCurrentSnapshot(0);
  });
}

// The control of host parameter 0 sends controller 7 from the panel.
std::vector<uint8_t> EnsembleWithPanelMidi() {
  return EditedEnsemble([](TQuorbel& root) {
    for (const auto& [base, instr] : root.GetEnsemble()->AutomationList()) {
      if (base != 0 || instr == nullptr) continue;
      const auto entry = instr->AutomationMap().find(1);
      ASSERT_NE(entry, instr->AutomationMap().end());
      entry->second.module->SetPanelToMidi(true);
      entry->second.module->mpCtrlParam->mMidiNumber = 7;
      instr->SetSendChannel(3);
      return;
    }
    ADD_FAILURE() << "no range at 0";
  });
}

int32_t Program(TQuorbel& root) { return root.getProgram(0); }

// The program change recalls inside the run that brings it, and only there: the host hears of
// it once, and the control thread recalls nothing after it.
TEST(Plugin, AProgramChangeRecallsTheMastersProgramInItsRunAndTellsTheHostOnce) {
  Host host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.RestoreChunk(EnsembleWithProgramOne()), LV2_STATE_SUCCESS);
  host.Settle();
  ASSERT_EQ(InspectChunk(SavedChunk(host), Program), 0);
  host.stateNotices = 0;
  host.Run({{0, {0xC0, 1, 0}}});
  EXPECT_EQ(host.stateNotices, 1);
  EXPECT_EQ(InspectChunk(SavedChunk(host), Program), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * platform::kTimerPeriodMs));
  host.Run();
  EXPECT_EQ(host.stateNotices, 1) << "a second recall told the host again";
}

// The demo prepared for recalls inside a block, as the bytes of a state.
std::vector<uint8_t> EnsembleWithRecalls() {
  return EditedEnsemble([](TQuorbel& root) {
    TEnsemble& e = *root.GetEnsemble();
    apptest::PrepareDemoRecalls(e, [&] { GetAudioEngine(&e)->UpdateAfterChange(e.GetRootModule()); });
  });
}

// The demo instrument's current snapshot and Cutoff position.
std::pair<int32_t, float> DemoRecallState(TQuorbel& root) {
  TSModul* instrument = apptest::DemoChild(root.GetEnsemble()->GetRootModule(), kTypeInstrument);
  const TSModul* cutoff = apptest::DemoChild(instrument, kCtrlFader, "Cutoff");
  if (cutoff == nullptr) return {-2, -1.0f};
  return {instrument->mpInstr->GetCurrentSnapshot(), cutoff->mpCtrlParam->mPos};
}

// A snapshot recalled inside run, by a program change and by a Snapshot module's Recall input:
// run allocates, frees and waits for nothing.
TEST(Plugin, RecallsInsideRunAllocateFreeAndLockNothing) {
  if (!probe::Available()) GTEST_SKIP() << "the sanitizer's run-time replaces the heap functions";
  Host host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.RestoreChunk(EnsembleWithRecalls()), LV2_STATE_SUCCESS);
  host.Settle();
  ASSERT_EQ(InspectChunk(SavedChunk(host), DemoRecallState).first, 1);
  using R = apptest::DemoRecalls;
  struct Case {
    const char* what;
    std::array<uint8_t, 3> message;
    int32_t slot;
    float position;
  };
  for (const Case& c : {Case{"program change", {0xC0, R::kProgramSlot, 0}, R::kProgramSlot, R::kProgramPosition},
                        Case{"Snapshot module", {0xB0, R::kController, 127}, R::kModuleSlot, R::kModulePosition}}) {
    SCOPED_TRACE(c.what);
    probe::Counts counts;
    host.Run({{0, c.message}}, &counts);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u);
    const auto [slot, position] = InspectChunk(SavedChunk(host), DemoRecallState);
    EXPECT_EQ(slot, c.slot);
    EXPECT_NEAR(position, c.position, 0.01f);
  }
}

// Two snapshots of the snapshot master (the ensemble's own instrument), "Quiet" in slot 1 and
// "Loud" in slot 2, set apart by the top level's Volume; program 0 current.
std::vector<uint8_t> EnsembleWithTwoPrograms() {
  return EditedEnsemble([](TQuorbel& root) {
    TInstr* master = root.GetSnapMaster();
    TSModul* volume = apptest::DemoChild(root.GetEnsemble()->GetRootModule(), kCtrlFader, "Volume");
    ASSERT_NE(volume, nullptr);
    for (const auto& [slot, position, name] : {std::tuple{1, 0.2f, "Quiet"}, std::tuple{2, 0.9f, "Loud"}}) {
      SetValueAndSend(volume->mpMem, position, kDispatchAll, false);
      EXPECT_EQ(master->StoreSnapshot(slot, TStr(name), false, 0), slot);
      EXPECT_TRUE(master->RenameSnapshot(slot, TStr(name)));
    }
    master->SetCurrentSnapshot(0);
  });
}

// The host's program list names the snapshot master's 128 snapshots ("<empty>" for a free one);
// choosing a program recalls its snapshot in the next block (allocating, freeing and waiting
// for nothing), and the sound follows; another bank or a number past the list chooses nothing.
TEST(Plugin, TheProgramListNamesTheSnapshotsAndChoosingOneRecallsIt) {
  Host host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.RestoreChunk(EnsembleWithTwoPrograms()), LV2_STATE_SUCCESS);
  host.Settle();
  const plugin::ProgramsInterface* programs = host.Programs();
  ASSERT_NE(programs, nullptr);
  for (uint32_t i = 0; i < plugin::kPrograms; ++i) {
    const plugin::ProgramDescriptor* d = programs->getProgram(host.Handle(), i);
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->bank, 0u);
    EXPECT_EQ(d->program, i);
    EXPECT_EQ(std::string(d->name), i == 1 ? "Quiet" : i == 2 ? "Loud" : "<empty>") << i;
  }
  EXPECT_EQ(programs->getProgram(host.Handle(), plugin::kPrograms), nullptr);
  double peak[2] = {};
  for (uint32_t program : {1u, 2u}) {
    SCOPED_TRACE(program);
    programs->selectProgram(host.Handle(), 0, program);
    probe::Counts counts;
    host.Run({}, &counts);
    if (probe::Available()) {
      EXPECT_EQ(counts.allocations, 0u);
      EXPECT_EQ(counts.frees, 0u);
      EXPECT_EQ(counts.locks, 0u);
    }
    EXPECT_EQ(InspectChunk(SavedChunk(host), Program), static_cast<int32_t>(program));
    host.samples.clear();
    host.Run({{10, {0x90, 69, 100}}});
    host.RunFor(0.5);
    peak[program - 1] = Peak(host.samples, 12000, 12000);
    host.Run({{0, {0x80, 69, 0}}});
    host.RunFor(1.0);
  }
  EXPECT_GT(peak[0], 1e-3);
  EXPECT_GT(peak[1], 1.5 * peak[0]) << "Quiet then Loud";
  programs->selectProgram(host.Handle(), 1, 1);
  programs->selectProgram(host.Handle(), 0, plugin::kPrograms);
  host.Run();
  EXPECT_EQ(InspectChunk(SavedChunk(host), Program), 2);
}

// A NaN of the ensemble reaches the host as silence, the other channel's sound beside it.
TEST(Plugin, ANanOfTheEnsemblePlaysAsSilence) {
  Host host;
  ASSERT_TRUE(host.Start());
  app::StartProgramWithoutDevices();
  ASSERT_EQ(host.RestoreChunk(apptest::NanEnsembleBytes()), LV2_STATE_SUCCESS);
  host.Settle();
  host.samples.clear();
  host.RunFor(0.1);
  const apptest::StereoCheck c = apptest::CheckStereo(host.samples, 1.0);
  EXPECT_TRUE(c.finite);
  EXPECT_TRUE(c.leftSilent);
  // The host's first port sets a control of this ensemble too: the right channel sounds, at
  // whatever value that gives.
  EXPECT_TRUE(c.rightSounding);
}

TEST(Plugin, APanelControlsMidiReachesTheEventsOutput) {
  Host host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.RestoreChunk(EnsembleWithPanelMidi()), LV2_STATE_SUCCESS);
  host.Run();
  host.midiOut.clear();
  // Another ensemble keeps the bundle's ports: the top of the first port's range is the top of
  // this ensemble's first control.
  host.Parameter(0) = host.PortRange(0).maximum;
  host.Run();
  ASSERT_FALSE(host.midiOut.empty());
  const std::array<uint8_t, 3> last = host.midiOut.back();
  EXPECT_EQ(last[0], 0xB2);
  EXPECT_EQ(last[1], 7);
  EXPECT_EQ(last[2], 127);
}

}  // namespace
