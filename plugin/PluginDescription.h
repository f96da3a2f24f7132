// What the plugin bundle says of the instrument: its URI, its port numbers and the two Turtle
// files of the bundle (the manifest and the plugin's description), written at build time.
#pragma once

#include <cstdint>
#include <string>

namespace plugin {

inline constexpr const char* kPluginUri = "urn:quorbel:instrument";
// The state property that holds the ensemble file.
inline constexpr const char* kEnsembleStateUri = "urn:quorbel:instrument#ensemble";

// Port numbers: the audio outputs (the instrument's pins), the MIDI input, the output that
// carries the ensemble's MIDI and state notices, then one control input per host parameter.
constexpr uint32_t kFirstAudioPort = 0;
constexpr uint32_t kAudioPorts = 16;
constexpr uint32_t kEventsInPort = kFirstAudioPort + kAudioPorts;
constexpr uint32_t kEventsOutPort = kEventsInPort + 1;
constexpr uint32_t kFirstParameterPort = kEventsOutPort + 1;
constexpr uint32_t kParameterPorts = 128;
constexpr uint32_t kPortCount = kFirstParameterPort + kParameterPorts;

// manifest.ttl of the bundle, naming the shared library and the description file.
std::string DescribeManifest(const std::string& libraryName, const std::string& descriptionName);
// The plugin's description: its class, name, features, extensions and every port. The audio
// ports carry the pin labels the instrument gives its outputs.
std::string DescribePlugin();

}  // namespace plugin
