// The refusal of a file the user opened, as the user reads it.
#include "io/RefusedFile.h"

#include "base/MessageBox.h"
#include "platform/Files.h"

// Adds the file's path to a "not valid file" refusal and words the notice about a file with too
// few frames. Refusals with another id, or with a suffix already present, pass through unchanged,
// so a path is not appended twice.
TMessageError RefusedFile(const TMessageError& refusal, const TStr& kind, const std::string& path) {
  if (refusal.Id() != kMessageNotValidFile || !refusal.SuffixText().empty()) return refusal;
  return TMessageError(kMessageNotValidFile, refusal.Arg(1).IsEmpty() ? kind : refusal.Arg(1),
                       TMessageError::Suffix{"\n" + path});
}

bool IsFolderPath(const std::string& path) { return !path.empty() && platform::isDirectory(path); }

std::string ShortFileText(const std::string& name, int64_t read, int64_t promised) {
  // Equal or surplus counts give an empty text, which ReportShortFile takes as nothing to show.
  if (read >= promised) return {};
  return name + " is shorter than its header says: " + std::to_string(read) + " of its " + std::to_string(promised) +
         " frames were read.";
}

void ReportShortFile(const std::string& name, int64_t read, int64_t promised) {
  const std::string text = ShortFileText(name, read, promised);
  if (!text.empty()) ShowMessageTextOk(text);
}
