// The Turtle files of the plugin bundle.
#include "plugin/PluginDescription.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "control/TQuorbel.h"
#include "io/TInOut.h"
#include "structure/files/StructureFiles.h"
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

// The room for a parameter's name: the whole path of a control in most ensembles.
constexpr int32_t kNameRoom = 64;

// A number as Turtle reads it (a decimal with its point, never an exponent a float would not
// keep).
std::string Number(float value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(9);
  out << std::showpoint << static_cast<double>(value);
  return out.str();
}

}  // namespace

float ParameterPort::ToLinear(float value) const {
  const float linear = (value - from) / (to - from);
  return linear == linear ? std::clamp(linear, 0.0f, 1.0f) : 0.0f;
}

std::vector<ParameterPort> DescribeParameterPorts(TQuorbel& root) {
  std::vector<ParameterPort> ports(kParameterPorts);
  for (uint32_t p = 0; p < kParameterPorts; ++p) {
    VM::XJ::ParameterProperties properties;
    properties.maxNameLength = kNameRoom;
    properties.minimum = 0.0f;
    properties.maximum = 1.0f;
    properties.defaultValue = 0.0f;
    root.getParameterProperties(static_cast<int32_t>(p), properties);
    ParameterPort& port = ports[p];
    port.name = properties.name;
    if (std::isfinite(properties.minimum) && std::isfinite(properties.maximum) && properties.minimum != properties.maximum) {
      port.from = properties.minimum;
      port.to = properties.maximum;
      // A host starts a port at its default and the instance plays the host's value from the
      // first block: the default is the value the ensemble holds, so that both agree.
      const float current = root.getParameter(static_cast<int32_t>(p), 0);
      const float value = port.from + (std::isfinite(current) ? current : 0.0f) * (port.to - port.from);
      port.defaultValue = std::clamp(value, port.Minimum(), port.Maximum());
    }
  }
  return ports;
}

std::vector<ParameterPort> EmbeddedParameterPorts() {
  app::StartProgramWithoutDevices();
  TQuorbel instrument;
  instrument.CreateEnsemble();
  app::ReadProgramEnsemble(
      [&](TInOut& stream) { return LoadEnsembleStream(instrument.GetEnsemble(), stream, "the embedded ensemble"); });
  // As an instance loads it: loose top-level modules go into the "Master" instrument, whose
  // controls are host parameters too.
  instrument.WrapInMasterInstrument(instrument.GetEnsemble());
  std::vector<ParameterPort> ports = DescribeParameterPorts(instrument);
  instrument.Close();
  return ports;
}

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
  // First, so that one root controller lives at a time.
  const std::vector<ParameterPort> ports = EmbeddedParameterPorts();
  TQuorbel instrument;
  std::ostringstream out;
  out << kPrefixes << "<" << kPluginUri << ">\n"
      << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "    doap:name " << Literal(VM::XJ::productName()) << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
      << "    lv2:extensionData state:interface , <" << kProgramsInterfaceUri << "> ;\n"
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
    const ParameterPort& port = ports[p];
    next();
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"param_" << p + 1 << "\" ;\n"
        << "        lv2:name " << Literal(port.name) << " ;\n"
        << "        lv2:default " << Number(port.defaultValue) << " ;\n"
        << "        lv2:minimum " << Number(port.Minimum()) << " ;\n"
        << "        lv2:maximum " << Number(port.Maximum()) << " ;\n"
        << "    ]";
  }
  out << " .\n\n"
      // The program list's interface is extension data of its own vocabulary.
      << "<" << kProgramsInterfaceUri << ">\n"
      << "    a lv2:ExtensionData .\n";
  return out.str();
}

}  // namespace plugin
