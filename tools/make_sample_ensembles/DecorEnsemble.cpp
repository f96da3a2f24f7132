// The panel decoration ensemble, built module by module through the structure API.
#include "tools/make_sample_ensembles/DecorEnsemble.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "control/TCtrlParam.h"
#include "panel/BitmapView.h"
#include "panel/CtrlViewData.h"
#include "panel/MacroView.h"
#include "panel/TextView.h"
#include "panel/ViewParams.h"
#include "structure/Port.h"
#include "structure/commands/PortBlocks.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/ui-records/SharedPicture.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace app {
namespace {

// Module type numbers handed to AddModule, for the tone source and for the module between it and
// the instrument's output.
constexpr int kSine = 183, kVoiceCombiner = 442;

// An uncompressed 32-bit TGA, rows top first; pixels are 0xAARRGGBB.
void WriteTga(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // Width and height are split low byte first, so a height of 128 is stored as 0x80, 0x00; each
  // must fit in 16 bits.
  const uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 32, 0x28};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  for (uint32_t p : pixels) {
    // The low byte goes first, so 0xFFC03030 is written as 30 30 C0 FF: blue, green, red, alpha.
    const uint8_t bgra[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                             static_cast<uint8_t>(p >> 24)};
    f.write(reinterpret_cast<const char*>(bgra), 4);
  }
  // The stream stays failed after an error, so one test here covers the open and the writes before
  // it.
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Gives the module the same rectangle in panels 1 and 2, and skips a panel for which it has no
// view data.
void Place(TSModul* m, const TRect& r) {
  for (int32_t panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(m, panel)) d->SetRect(r, false);
}

// Replaces only the bits under mask, in both panels. The value must lie inside mask, since it is
// ORed in as it stands.
void SetViewFlags(TSModul* m, uint32_t mask, uint32_t value) {
  for (int32_t panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(m, panel)) d->SetFlags((d->GetFlags() & ~mask) | value);
}

// The shared picture of the file with the module as its one client.
IBmp* PictureOf(TSModul* m, const std::string& file, uint32_t frames) {
  IBmp* p = GetSharedPictureFromFile(TStr(file.c_str()), m);
  if (p == nullptr) throw std::runtime_error("cannot read " + file);
  if (frames > 1) p->setFrameCount(frames);
  return p;
}

// The callers pass a rectangle whose corners coincide, so it gives a position and no size. The
// fader is named after the macro, "Plain level" for instance, and the tests find it by that name.
TSModul* AddMacro(TSModul* parent, const char* name, uint32_t style, const TRect& at) {
  TSModul* macro = NewChild(parent, kTypeMacro);
  macro->mName = name;
  SetViewFlags(macro, kViewStyleMask, style);
  Place(macro, at);
  TSModul* fader = AddLevel(macro, (std::string(name) + " level").c_str(), 1.0f, 0.5f);
  // On the style's content margins, where the frame's fit keeps it.
  const MacroMargins m = MacroContentMargins(style);
  Place(fader, TRect(m.left, m.top, m.left, m.top));
  return macro;
}

}  // namespace

void WriteDecorPictures(const std::string& folder) {
  const int s = kDecorFrameSide;
  const uint32_t colours[kDecorPictureFrames] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
  // Frames are appended one after another, s rows of s pixels each, so the file becomes a strip of
  // 32 by 128 pixels. The outermost ring of each frame is dark grey and the inside has the frame's
  // own colour.
  std::vector<uint32_t> frames;
  for (int k = 0; k < kDecorPictureFrames; ++k)
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) frames.push_back(x == 0 || y == 0 || x == s - 1 || y == s - 1 ? 0xFF202020u : colours[k]);
  WriteTga(folder + "/decor-frames.tga", s, s * kDecorPictureFrames, frames);
  std::vector<uint32_t> back;
  // Red rises by one every two columns and blue by one every row, both from 0x60 to 0x9F, with
  // green fixed at 0x80. No channel passes 0xFF, so none spills into its neighbour.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) back.push_back(0xFF000000u | static_cast<uint32_t>(0x60 + x / 2) << 16 | 0x8000u | static_cast<uint32_t>(0x60 + y));
  WriteTga(folder + "/decor-back.tga", 128, 64, back);
}

// WriteDecorPictures must have run on the same folder before, since a picture that cannot be read
// throws. An exception leaves the modules added so far in the ensemble.
TSModul* BuildDecorEnsemble(TEnsemble& ensemble, const std::string& folder) {
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Decor";
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  // The output port has to exist before its state is set on the next line and before the
  // instrument is wired to the Audio Out.
  InsertPortRange(ins, 0, 0, 0, 1);
  ins->mppOutPort[0]->mState = kMonoAudio;

  AddMacro(ins, "Engraved", kMacroEngraved, TRect(8, 8, 8, 8));
  AddMacro(ins, "Plain", kMacroNoFrame, TRect(120, 8, 120, 8));
  TSModul* title = AddMacro(ins, "Title", kMacroTitleBar, TRect(232, 8, 232, 8));
  if (auto* data = dynamic_cast<MacroData*>(title->mpCtrlData)) {
    IBmp* back = PictureOf(title, folder + "/decor-back.tga", 1);
    data->SetPicture(back);
    ReleasePictureRef(back, title);  // SetPicture made the module a client as well
  }

  TSModul* still = NewChild(ins, kTypePictureModule);
  still->mName = "Still";
  Place(still, TRect(8, 180, 8, 180));
  TSModul* pad = NewChild(ins, kTypeMultiPicture);
  pad->mName = "Pad";
  Place(pad, TRect(56, 180, 56, 180));
  // Both modules use the same file. As with the title macro, the reference taken by PictureOf is
  // dropped once the record has the picture.
  for (TSModul* m : {still, pad}) {
    auto* params = FindViewParams<TBitmapCtrlViewParams>(m);
    if (params == nullptr) throw std::runtime_error("no picture record");
    IBmp* p = PictureOf(m, folder + "/decor-frames.tga", kDecorPictureFrames);
    params->SetPicture(p);
    ReleasePictureRef(p, m);
  }
  FindViewParams<TBitmapCtrlViewParams>(still)->mFrameSetting = 1;
  if (TCtrlParam* x = pad->mpCtrlParam) {
    // From 57 to 81 is 24 semitones, two octaves, so the frequency quadruples over the range, from
    // 220 to 880 Hz.
    x->SetFrom(kDecorLowPitch);
    x->SetTo(kDecorHighPitch);
    x->mPos = 0.0f;
  }

  TSModul* sine = AddModule(ins, kSine, true);
  if (!Wire(pad, 0, sine, 0)) throw std::runtime_error("cannot wire the pad");
  TSModul* volume = AddLevel(ins, "Volume", 1.0f, 0.5f);
  Place(volume, TRect(304, 180, 304, 180));
  if (!Wire(volume, 0, sine, 1)) throw std::runtime_error("cannot wire the level");
  TSModul* comb = AddModule(ins, kVoiceCombiner, true);
  TSModul* out = AddModule(ins, kTypeOut, true);
  // Ties this module to output port 0 of the instrument, the one inserted above.
  out->mTerminalIndex = 0;
  TSModul* aout = AddModule(root, kTypeAudioOut, true);
  // The instrument's single output goes to both inputs of the Audio Out, so the two channels carry
  // the same signal.
  if (!Wire(sine, 0, comb, 0) || !Wire(comb, 0, out, 0) || !Wire(ins, 0, aout, 0) || !Wire(ins, 0, aout, 1))
    throw std::runtime_error("cannot wire the output");

  TSModul* caption = NewChild(ins, kTypeTextModule);
  caption->mName = "Caption";
  caption->SetInfo("Panel decorations");
  Place(caption, TRect(104, 180, 104, 180));
  TSModul* choices = NewChild(ins, kTypeMultiTextModule);
  choices->mName = "Choices";
  Place(choices, TRect(104, 212, 104, 212));
  // AddText returns the index of the new text and SetText fills it, so the three get the indices
  // 0, 1 and 2 in this order.
  if (auto* texts = dynamic_cast<TextCtrlData*>(choices->mpCtrlData)) {
    for (const char* t : {"First", "Second", "Third"}) texts->SetText(texts->AddText(), TStr(t));
  }
  // The top of 2 is the index of the last text; a fourth text would need a top of 3 to be
  // reachable.
  TSModul* choice = AddLevel(ins, "Choice", 2.0f, 0.0f);
  Place(choice, TRect(248, 180, 248, 180));
  if (!Wire(choice, 0, choices, 0)) throw std::runtime_error("cannot wire the choice");
  return ins;
}

}  // namespace app
