// The error that carries a string-table message.
#include "base/MessageError.h"

namespace {

// Expands the message while the std::logic_error base is being built, before the members exist,
// which is why a free function does it. The id and arguments are stored as well, so Message() can
// rebuild the message later, without the suffix that what() includes.
std::string Expanded(unsigned id, const TStr& arg1, const TStr& arg2, const TStr& arg3) {
  TMessage m(static_cast<int>(id));
  m.SetArg(1, arg1);
  m.SetArg(2, arg2);
  m.SetArg(3, arg3);
  return m.Expand().ToStd();
}

}  // namespace

TMessageError::TMessageError(unsigned id, const TStr& arg1, const TStr& arg2, const TStr& arg3)
    : std::logic_error(Expanded(id, arg1, arg2, arg3)), mId(id), mArgs{arg1, arg2, arg3} {}

TMessageError::TMessageError(unsigned id, const TStr& arg1, const Suffix& suffix)
    : std::logic_error(Expanded(id, arg1, TStr(), TStr()) + suffix.text), mId(id), mArgs{arg1, TStr(), TStr()},
      mSuffix(suffix.text) {}

const TStr& TMessageError::Arg(int n) const {
  static const TStr kEmpty;
  // Arguments count from 1, the array from 0.
  return n >= 1 && n <= 3 ? mArgs[n - 1] : kEmpty;
}

TMessage TMessageError::Message() const {
  TMessage m(static_cast<int>(mId));
  for (int n = 1; n <= 3; ++n) m.SetArg(n, mArgs[n - 1]);
  return m;
}
