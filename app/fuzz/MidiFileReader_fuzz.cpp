// Fuzz target: the MIDI file reader. Any input must either read or be refused with a message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/program/MidiFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::MidiFile file;
  std::string error;
  if (!app::ReadMidiFile(std::span<const uint8_t>(data, size), file, error) && error.empty()) __builtin_trap();
  return 0;
}
