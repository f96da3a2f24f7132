// Fuzz target: the MIDI file player's loader and stepping. Any bytes load, or are refused with a
// message and leave the player empty; a loaded file plays to its end without reading beyond its
// tables.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audiofiles/MFPlayer.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::RecordingMessageBoxSink messages;
  platform::ScopedMessageBoxSink scoped(&messages);
  MidiFileSwitches switches;
  switches.loaded = 1;
  switches.playing = 1;
  TMFPlayer player(nullptr);
  player.SetSwitches(&switches);
  const bool loaded = player.LoadBytes(std::span<const uint8_t>(data, size), "fuzz.mid");
  if (loaded != messages.shown.empty()) __builtin_trap();
  if (!loaded) {
    if (!player.IsEmpty()) __builtin_trap();
    return 0;
  }
  player.SetLoop(size % 2 == 0 ? 1 : 0);
  player.SetPosition(static_cast<double>(size % 97));
  for (int i = 0; i < 4096 && player.GetTime() < 1e6f; ++i) player.Step();
  player.Reset();
  return 0;
}
