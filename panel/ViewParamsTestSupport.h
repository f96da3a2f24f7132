// Test view data over the shared view parameters (for kinds whose own view data come with
// their views), control data that record the refresh masks reaching the module's views, a
// view that records its refreshes, and a builder of stored words.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "io/TInOut.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/CtrlViewWithParamsData.h"

namespace view_params_test {

template <class P>
class TestParamsData : public CtrlViewWithParamsData<P> {
 public:
  CtrlView* CreateView() override { return nullptr; }
};

// Control data of the test view data; refreshes of the module's views are recorded.
template <class P>
class TestCtrlData : public CtrlData<TestParamsData<P>> {
 public:
  using CtrlData<TestParamsData<P>>::CtrlData;
  void RefreshViews(uint32_t flags) override {
    masks.push_back(flags);
    CtrlData<TestParamsData<P>>::RefreshViews(flags);
  }
  P* Params() { return this->mPanelA.GetParams(); }
  std::vector<uint32_t> masks;
};

class RecordingView : public CtrlView {
 public:
  explicit RecordingView(TSModul* module) : CtrlView(module) {}
  VM::PXG::Control* GetPXGControl() override { return nullptr; }
  void Draw(IDrawContext&, const TRect&) override {}
  void Refresh(uint32_t flags) override { refreshes.push_back(flags); }
  std::vector<uint32_t> refreshes;
};

inline int32_t Bits(float f) {
  int32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// Little-endian stored words and texts.
struct Words {
  std::vector<uint8_t> bytes;
  Words& i(int32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return *this;
  }
  Words& u(uint32_t v) { return i(static_cast<int32_t>(v)); }
  Words& f(float v) { return i(Bits(v)); }
  Words& s(const std::string& text) {
    i(static_cast<int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Words& w(const Words& more) {
    bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
    return *this;
  }
  Words& repeat(int32_t v, int n) {
    for (int k = 0; k < n; ++k) i(v);
    return *this;
  }
};

template <class R>
std::vector<uint8_t> Written(R& record) {
  MemoryFile out;
  out.openOwned(2, 256, 256);
  record.Write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

}  // namespace view_params_test
