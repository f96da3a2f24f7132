// The ensemble's two warnings: an event loop at a module, and audio data that would be missing
// when a saved file is loaded again.
#pragma once

#include <vector>

#include "base/TStr.h"

class TEnsemble;
class TSModul;

// "Warning:\nEvent-Loop occured in Module:\n" and one line per module of the path (root first,
// the looping module last, each indented by four blanks), the type line and the question.
TStr EventLoopWarningText(const std::vector<TStr>& pathFromRoot, const TStr& typeName);

// The missing-audio-data text for the kind word "Ensemble", "Instrument" or "Macro".
TStr MissingAudioDataText(const TStr& kind);

// Before a save: collects the sample data of the ensemble that would not be found again for the
// scope (null: the whole ensemble) and asks Yes / No / Cancel. Yes switches "Store Map With
// Ensemble" on for them. False means the user cancelled (the caller does not save).
bool WarnAboutMissingAudioData(TEnsemble& ensemble, TSModul* scope);
