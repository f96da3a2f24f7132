// The error that reports a string-table message: its id and arguments travel with it, and
// what() holds the expanded text for whoever shows it.
#pragma once

#include <stdexcept>
#include <string>

#include "base/TMessage.h"
#include "base/TStr.h"

class TMessageError : public std::logic_error {
 public:
  // String-table message `id` with arguments 1 to 3 (empty ones make their placeholder vanish).
  explicit TMessageError(unsigned id, const TStr& arg1 = TStr(), const TStr& arg2 = TStr(),
                         const TStr& arg3 = TStr());
  // Text shown after the expanded message.
  struct Suffix {
    std::string text;
  };
  TMessageError(unsigned id, const TStr& arg1, const Suffix& suffix);

  unsigned Id() const { return mId; }
  // Argument n (1 to 3); empty for any other n.
  const TStr& Arg(int n) const;
  // The message with its arguments set, ready to expand or show.
  TMessage Message() const;
  // The text shown after the message; empty for most errors.
  const std::string& SuffixText() const { return mSuffix; }

 private:
  unsigned mId;     // string-table id of the message
  TStr mArgs[3];    // arguments 1, 2 and 3
  std::string mSuffix;  // shown after the message
};
