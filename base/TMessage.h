// A message text with three arguments that replace the placeholders "$1", "$2" and "$3".
#pragma once

#include "base/TStr.h"

class TMessage {
 public:
  TMessage() = default;
  // Three empty arguments and string-table text `id` as the text.
  explicit TMessage(int id) { mText.LoadResource(static_cast<unsigned>(id)); }
  // Three empty arguments and a literal text.
  explicit TMessage(const TStr& text) : mText(text) {}
  explicit TMessage(const char* text) : mText(text) {}
  virtual ~TMessage() = default;

  // Replaces the text with string-table text `id`; always true.
  bool LoadResource(unsigned id) { return mText.LoadResource(id); }
  // Sets argument n (1 to 3); other n are ignored.
  void SetArg(int n, const TStr& text);
  // Sets argument n to the value formatted with "%.7G".
  void SetArgNumber(int n, float value);
  // The text with every placeholder replaced by its argument (empty arguments make the
  // placeholder vanish). Placeholders are replaced for 1, 2, 3 in that order, each in one
  // pass from left to right: text inserted for a lower placeholder is searched for the higher
  // ones, but never for its own.
  TStr Expand() const;

  TStr mText;      // the message text with placeholders
  TStr mArgs[3];   // the texts of arguments 1, 2 and 3
};
