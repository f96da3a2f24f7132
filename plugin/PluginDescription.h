// What the plugin bundle says of the instrument: its URI, its port numbers and the two Turtle
// files of the bundle (the manifest and the plugin's description), written at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQuorbel;

namespace plugin {

inline constexpr const char* kPluginUri = "urn:quorbel:instrument";
// The state property that holds the ensemble file.
inline constexpr const char* kEnsembleStateUri = "urn:quorbel:instrument#ensemble";

// The dynamic program list hosts on Linux read, by the extension's published URI conventions:
// the plugin's extension data of the interface URI answer the host's two calls, the program
// descriptor of an index (null past the last) and the selection of a program by bank and number.
inline constexpr const char* kProgramsInterfaceUri = "http://kxstudio.sf.net/ns/lv2ext/programs#Interface";
struct ProgramDescriptor {
  uint32_t bank;
  uint32_t program;
  const char* name;
};
struct ProgramsInterface {
  const ProgramDescriptor* (*getProgram)(void* handle, uint32_t index);
  void (*selectProgram)(void* handle, uint32_t bank, uint32_t program);
};
// The programs the host sees: the snapshot master's 128 snapshots, in bank 0.
constexpr uint32_t kPrograms = 128;

// Port numbers: the audio outputs (the instrument's pins), the MIDI input, the output that
// carries the ensemble's MIDI and state notices, then one control input per host parameter.
constexpr uint32_t kFirstAudioPort = 0;
constexpr uint32_t kAudioPorts = 16;
constexpr uint32_t kEventsInPort = kFirstAudioPort + kAudioPorts;
constexpr uint32_t kEventsOutPort = kEventsInPort + 1;
constexpr uint32_t kFirstParameterPort = kEventsOutPort + 1;
constexpr uint32_t kParameterPorts = 128;
constexpr uint32_t kPortCount = kFirstParameterPort + kParameterPorts;

// A host parameter's port: the name the root controller gives its index, and its control's
// range (from, to) in the control's own units, the values the host sees; its default is the
// control's value in the ensemble. An index without a
// control, or a control without a range, keeps the 0..1 form of the parameter itself.
struct ParameterPort {
  std::string name;
  float from = 0.0f, to = 1.0f;
  float defaultValue = 0.0f;
  float Minimum() const { return from < to ? from : to; }
  float Maximum() const { return from < to ? to : from; }
  // The port's value as the parameter's 0..1 form, clamped.
  float ToLinear(float value) const;
};

// The ports of the ensemble's first kParameterPorts host parameters, as the root controller
// names them and gives their properties. Written into the bundle once, from the embedded
// ensemble: a host keeps a plugin's ports for good.
std::vector<ParameterPort> DescribeParameterPorts(TQuorbel& root);
// The ports of the embedded ensemble (the program's services are started for it).
std::vector<ParameterPort> EmbeddedParameterPorts();

// manifest.ttl of the bundle, naming the shared library and the description file.
std::string DescribeManifest(const std::string& libraryName, const std::string& descriptionName);
// The plugin's description: its class, name, features, extensions and every port. The audio
// ports carry the pin labels the instrument gives its outputs, the parameter ports the names,
// ranges and defaults of the embedded ensemble's host parameters.
std::string DescribePlugin();

}  // namespace plugin
