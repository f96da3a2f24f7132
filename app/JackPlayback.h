// Playing an ensemble through the JACK server until asked to stop: the MIDI file once from the
// start, and the notes that arrive at the JACK MIDI input.
#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/JackDevice.h"
#include "app/MidiFileReader.h"

class TEnsemble;

namespace app {

// Opens the device, prepares the ensemble at the server's rate and plays until stop is set
// (by a signal handler, say) or the server goes away. what names the ensemble in the messages.
// Returns the exit status: 0 after a stop, 1 when the device or the ensemble fails or the
// server goes away (messages on err).
// prepared, when given, runs once the ensemble runs at the server's rate, before audio starts;
// false (error set) ends the run.
int PlayThroughJack(TEnsemble& ensemble, const std::vector<MidiNoteEvent>& phrase, const JackDeviceOptions& options,
                    const std::atomic<bool>& stop, const std::string& what, std::ostream& out, std::ostream& err,
                    const std::function<bool(std::string& error)>& prepared = {});

}  // namespace app
