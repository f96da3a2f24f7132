// The Turtle files of the plugin bundle.
#include "plugin/PluginDescription.h"

#include <sstream>

#include "control/TQuorbel.h"
#include "xj/IInstrument.h"

namespace plugin {
namespace {

constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle string literal.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string DescribeManifest(const std::string& libraryName, const std::string& descriptionName) {
  std::ostringstream out;
  out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
      << "<" << kPluginUri << ">\n"
      << "    a lv2:Plugin ;\n"
      << "    lv2:binary <" << libraryName << "> ;\n"
      << "    rdfs:seeAlso <" << descriptionName << "> .\n";
  return out.str();
}

std::string DescribePlugin() {
  TQuorbel instrument;
  std::ostringstream out;
  out << kPrefixes << "<" << kPluginUri << ">\n"
      << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "    doap:name " << Literal(VM::XJ::productName()) << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    lv2:port";
  uint32_t index = 0;
  auto next = [&] { out << (index == 0 ? " [\n" : " , [\n"); };
  for (uint32_t pin = 0; pin < kAudioPorts; ++pin, ++index) {
    VM::XJ::PinProperties properties;
    properties.maxLabelLength = 64;
    instrument.getOutputProperties(static_cast<int32_t>(pin), properties);
    next();
    out << "        a lv2:AudioPort , lv2:OutputPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"out_" << pin + 1 << "\" ;\n"
        << "        lv2:name " << Literal(properties.label + (pin % 2 == 0 ? " L" : " R")) << " ;\n"
        << "    ]";
  }
  next();
  out << "        a lv2:InputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:index " << index++ << " ;\n"
      << "        lv2:symbol \"events_in\" ;\n"
      << "        lv2:name \"MIDI In\" ;\n"
      << "    ]";
  next();
  out << "        a lv2:OutputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent ;\n"
      << "        lv2:index " << index++ << " ;\n"
      << "        lv2:symbol \"events_out\" ;\n"
      << "        lv2:name \"MIDI Out\" ;\n"
      << "    ]";
  for (uint32_t p = 0; p < kParameterPorts; ++p, ++index) {
    next();
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"param_" << p + 1 << "\" ;\n"
        << "        lv2:name \"Parameter " << p + 1 << "\" ;\n"
        << "        lv2:default 0.0 ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0 ;\n"
        << "    ]";
  }
  out << " .\n";
  return out.str();
}

}  // namespace plugin
