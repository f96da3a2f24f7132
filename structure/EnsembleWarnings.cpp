// The event-loop and missing-audio-data warnings of the ensemble.
#include "structure/EnsembleWarnings.h"

#include "base/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

// Puts two problems of the ensemble to the user in message boxes and acts on the answers. The text
// builders only assemble strings, while ShowEventLoopWarning and WarnAboutMissingAudioData gather
// the facts, hand them over and show the result. Yes selects the looping module in the first case
// and marks the sample data for embedding in the second, where Cancel alone makes the function
// return false.
TStr EventLoopWarningText(const std::vector<TStr>& pathFromRoot, const TStr& typeName) {
  TStr text("Warning:\nEvent-Loop occured in Module:\n");
  for (size_t i = 0; i < pathFromRoot.size(); ++i) {
    text += "    ";
    text += pathFromRoot[i];
    if (i + 1 < pathFromRoot.size()) text += "\n";
  }
  text += "\nType of Module: ";
  text += typeName;
  text += "\n";
  text += "\nShow this Module in Structure?";
  return text;
}

TStr MissingAudioDataText(const TStr& kind) {
  TStr text("Warning: Some Audiodata used in this ");
  text += kind;
  text += "\nseem to be not available when you load\nthe ";
  text += kind;
  text += " again.\nOne safe solution for this would be to enable\nthe ";
  text += "\"";
  text += "Store Map With Ensemble";
  text += "\"";
  text += "-Property of the\nModules having references to these Audiodata.\n\n";
  text += " Click\n    - Yes when this should be done for all necessary Modules,\n"
          "    - No when the you want to store without such changes,\n"
          "    - Cancel when you want to abort.";
  return text;
}

void TEnsemble::ShowEventLoopWarning(TSModul* module) {
  if (module == nullptr) return;
  // The path from the root down to the module; bounded, so a damaged tree cannot loop.
  std::vector<TStr> path;
  // Walks up through mpParent and inserts at the front, so the root comes first as the text
  // builder expects: for C inside B inside A the path is A, B, C.
  for (TSModul* m = module; m != nullptr && path.size() <= static_cast<size_t>(TSModul::kMaxWalkDepth);
       m = m->mpParent)
    path.insert(path.begin(), m->mName);
  const TStr text = EventLoopWarningText(path, module->GetTypeName());
  if (ShowMessageText(text.ToStd(), kButtonsYesNo) == kAnswerYes) module->Select();
}

bool WarnAboutMissingAudioData(TEnsemble& ensemble, TSModul* scope) {
  std::vector<ISampleDataEntry*> missing;
  for (ISampleDataEntry* entry : ensemble.GetSampleDataList())
    if (entry != nullptr && !entry->IsAvailableAfterSave(scope)) missing.push_back(entry);
  if (missing.empty()) return true;
  // A scope that is not null and not an instrument is worded as a macro.
  const char* kind = scope == nullptr ? "Ensemble" : (scope->mType == kTypeInstrument ? "Instrument" : "Macro");
  switch (ShowMessageText(MissingAudioDataText(kind).ToStd(), kButtonsYesNoCancel)) {
    case kAnswerYes:
      for (ISampleDataEntry* entry : missing) entry->SetBackupMark(scope);
      return true;
    case kAnswerCancel:
      return false;
    // No lands here: the data stay unmarked and the save goes on.
    default:
      return true;
  }
}
