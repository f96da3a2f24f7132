// The table modules' ensemble, built module by module through the structure API.
#include "tools/make_sample_ensembles/TableEnsembles.h"

#include <stdexcept>

#include "audiofiles/RealArray.h"
#include "panel/CtrlViewData.h"
#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace app {
namespace {

constexpr int kAudioTable = 208, kEventTable = 421;

TSModul* AddTable(TSModul* parent, int type, const char* name, int columns, int rows, float minimum, int style,
                  int x, int y, int width, int height) {
  TSModul* m = NewChild(parent, type);
  m->mName = name;
  auto* table = new TRealArray(m->mpEnsemble);
  if (table->Resize(columns, rows) != 0) throw std::runtime_error("cannot make a table");
  table->mMinValue = minimum;
  table->mMaxValue = 1.0f;
  table->SetPath(TStr((std::string(name) + ".vtf").c_str()));
  table->AttachTo(m);
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOf(m, panel);
    if (d == nullptr) throw std::runtime_error("a table without panel data");
    d->SetSize(width, height);
    d->SetRect(TRect(x, y, x + width, y + height), false);
  }
  TArrayViewParams* params = FindViewParams<TArrayViewParams>(m);
  if (params == nullptr) throw std::runtime_error("a table without view parameters");
  params->SetDisplayStyle(style);
  params->mSnapSelection = 0;
  return m;
}

}  // namespace

TSModul* BuildTablesEnsemble(TEnsemble& ensemble) {
  using P = TablePlaces;
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Tables";
  ins->mpInstr->SetVoiceCounts(1, 1, 1);
  // The cells' colour ramp from dark blue to amber; grey for the cells at the fill value.
  ins->mpInstr->SetColour(29, 0xFF102080u);
  ins->mpInstr->SetColour(30, 0xFFFFC000u);
  ins->mpInstr->SetColour(31, 0xFF404040u);
  AddTable(ins, kAudioTable, "Wave", 64, 1, -1.0f, TWaveformViewParams::kLine, P::kWaveX, P::kWaveY, P::kWaveWidth,
           P::kWaveHeight);
  TSModul* grid = AddTable(ins, kEventTable, "Grid", 16, 8, 0.0f, TWaveformViewParams::k2D, P::kGridX, P::kGridY,
                           P::kGridWidth, P::kGridHeight);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 16; ++c) grid->mpTable->At(c, r) = static_cast<float>(c) / 16.0f;
  return ins;
}

}  // namespace app
