// TMessage: placeholder expansion of message texts.
#include "base/TMessage.h"

#include <string>

void TMessage::SetArg(int n, const TStr& text) {
  if (n < 1 || n > 3) return;
  mArgs[n - 1] = text;
}

void TMessage::SetArgNumber(int n, float value) {
  SetArg(n, TStr::Formatted("%.7G", static_cast<double>(value)));
}

TStr TMessage::Expand() const {
  std::string text = mText.ToStd();
  for (int n = 1; n <= 3; ++n) {
    const char placeholder[2] = {'$', static_cast<char>('0' + n)};
    const std::string arg = mArgs[n - 1].ToStd();
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      // A '$' that ends the text or has another character behind it is copied as it stands, so
      // "$$1" with argument 1 "v" gives "$v".
      if (text[i] == placeholder[0] && i + 1 < text.size() && text[i + 1] == placeholder[1]) {
        out += arg;
        i += 2;
      } else {
        out += text[i];
        ++i;
      }
    }
    // The next round scans this result: "$1" with arguments "<$2>" and "two" becomes "<$2>", then
    // "<two>".
    text.swap(out);
  }
  return TStr::FromStd(text);
}
