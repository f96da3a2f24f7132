// The refusal of a file the user opened, as the user reads it.
#include "io/RefusedFile.h"

#include "platform/Files.h"

TMessageError RefusedFile(const TMessageError& refusal, const TStr& kind, const std::string& path) {
  if (refusal.Id() != kMessageNotValidFile || !refusal.SuffixText().empty()) return refusal;
  return TMessageError(kMessageNotValidFile, refusal.Arg(1).IsEmpty() ? kind : refusal.Arg(1),
                       TMessageError::Suffix{"\n" + path});
}

bool IsFolderPath(const std::string& path) { return !path.empty() && platform::isDirectory(path); }
