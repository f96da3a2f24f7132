// The refusal of a file the user opened, as the user reads it: what the file should have been and
// which file it is.
#pragma once

#include <cstdint>
#include <string>

#include "base/MessageError.h"
#include "base/TStr.h"
#include "io/FileHeader.h"

// Message 20003 with `kind` when the refusal names no kind, and the file's path on the line below.
// Other errors, and a refusal that names its file already, stay as they are.
TMessageError RefusedFile(const TMessageError& refusal, const TStr& kind, const std::string& path);

// Whether the path names a folder.
bool IsFolderPath(const std::string& path);

// Runs read; a refusal (message 20003) it throws leaves it as RefusedFile names it. A folder under
// the name is refused so before anything is read.
template <typename Fn>
auto NamingRefusedFile(const TStr& kind, const std::string& path, Fn&& read) -> decltype(read()) {
  if (IsFolderPath(path)) throw RefusedFile(TMessageError(kMessageNotValidFile), kind, path);
  try {
    return read();
  } catch (const TMessageError& e) {
    if (e.Id() != kMessageNotValidFile) throw;
    throw RefusedFile(e, kind, path);
  }
}

// "NAME is shorter than its header says: N of its M frames were read." for a file whose header
// promises M frames of which only N were there; empty when it held them all.
std::string ShortFileText(const std::string& name, int64_t read, int64_t promised);
// Shows ShortFileText in a message box when the file was short; the frames read stay in use.
void ReportShortFile(const std::string& name, int64_t read, int64_t promised);
