// The table view's clipboard edits and its context-menu commands.
#include <algorithm>
#include <memory>
#include <vector>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/RealArray.h"
#include "panel/ArrayView.h"
#include "panel/CtrlViewData.h"
#include "panel/TableProcessingForm.h"
#include "panel/WaveformViewParams.h"
#include "qb/FileName.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/FileDialog.h"

// ---- clipboard

bool ArrayView::Copy() {
  TRealArray* t = GetTable();
  TEnsemble* ensemble = mpModule != nullptr ? mpModule->mpEnsemble : nullptr;
  if (t == nullptr || ensemble == nullptr) return false;
  const TArrayViewParams& ap = *mpArrayParams;
  TRealArray* copy = t->CreateRegionCopy(ap.GetSelectionStart(), ap.GetSelectionLength(), ap.GetRowSelectionStart(),
                                         ap.GetRowSelectionLength());
  if (copy == nullptr) return false;
  // The clipboard's copy is never found by the table's name.
  copy->SetPath(TStr());
  ensemble->SetTableClipboard(copy);
  return true;
}

bool ArrayView::Cut() {
  TRealArray* t = GetTable();
  if (t == nullptr) return false;
  StoreUndo();
  if (!Copy()) return false;
  const TArrayViewParams& ap = *mpArrayParams;
  t->FillRegion(t->mFillValue, ap.GetSelectionStart(), ap.GetSelectionLength(), ap.GetRowSelectionStart(),
                ap.GetRowSelectionLength());
  mPictureDirty = true;
  return true;
}

namespace {

// A new table of the ensemble made the module's table; it is unnamed and stored with the module.
TRealArray* NewModuleTable(TSModul* m, int32_t columns, int32_t rows) {
  auto table = std::make_unique<TRealArray>(m->mpEnsemble);
  if (table->Resize(columns, rows) != 0) return nullptr;
  TRealArray* t = table.release();
  t->AttachTo(m);
  m->mpArrayModParams->mStoreFlag = 1;
  return t;
}

}  // namespace

bool ArrayView::Paste() {
  TEnsemble* ensemble = mpModule != nullptr ? mpModule->mpEnsemble : nullptr;
  if (ensemble == nullptr || mpArrayParams == nullptr) return false;
  const TRealArray* clip = ensemble->GetTableClipboard();
  const IAudioBuf* audio = ensemble->GetAudioClipboard();
  if (clip == nullptr && audio == nullptr) return false;
  TRealArray* t = GetTable();
  const TArrayViewParams& ap = *mpArrayParams;
  const int32_t x = ap.GetSelectionStart(), w = ap.GetSelectionLength();
  const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
  if (clip != nullptr) {
    if (t == nullptr) {
      t = NewModuleTable(mpModule, clip->mWidth, clip->mHeight);
      if (t == nullptr) return false;
      t->mMinValue = clip->mMinValue;
      t->mMaxValue = clip->mMaxValue;
      t->mFillValue = clip->mFillValue;
      t->mQuantizeStep = clip->mQuantizeStep;
      t->mFileWord = clip->mFileWord;
      t->mXUnits = clip->mXUnits;
      t->mYUnits = clip->mYUnits;
      t->mXUnits.SetLength(static_cast<float>(t->mWidth));
      t->mYUnits.SetLength(static_cast<float>(t->mHeight));
      t->CopyRegionFrom(*clip, 0, 0, 0, 0);
    } else {
      StoreUndo();
      if (x >= t->mWidth || y >= t->mHeight) return false;
      t->CopyRegionFrom(*clip, x, w, y, h);
    }
  } else if (t == nullptr) {
    t = NewModuleTable(mpModule, std::max(audio->GetNumFrames(), 1), std::max(audio->GetNumChannels(), 1));
    if (t == nullptr) return false;
    t->mXUnits.SetSampleRate(static_cast<float>(audio->GetSampleRate()));
    t->mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
    t->mMinValue = -1.0f;
    t->mMaxValue = 1.0f;
    t->mFillValue = 0.0f;
    t->mQuantizeStep = 0.0f;
    t->CopyRegionFromAudioBuf(*audio, 0, 0, 0, 0);
  } else {
    StoreUndo();
    if (x >= t->mWidth || y >= t->mHeight) return false;
    t->CopyRegionFromAudioBuf(*audio, x, w, y, h);
  }
  t->mChanged = 1;
  mpArrayParams->ReapplySelections();
  mpArrayParams->RedrawViews();
  mPictureDirty = true;
  return true;
}

bool ArrayView::Trim() {
  TRealArray* t = GetTable();
  if (t == nullptr) return false;
  StoreUndo();
  TArrayViewParams& ap = *mpArrayParams;
  const int32_t x = ap.GetSelectionStart(), w = ap.GetSelectionLength();
  const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
  if (t->TrimToRegion(x, w, y, h) != 0) return false;
  t->mChanged = 1;
  ap.SetSelection(0, t->mWidth);
  ap.SetRowSelection(0, t->mHeight);
  // The title shows the new selection, not the range that was trimmed to.
  ShowSelectionInTitle();
  mPictureDirty = true;
  return true;
}

// ---- commands

void ArrayView::SetStyle(int32_t style) {
  mpArrayParams->SetDisplayStyle(style);
  if (mpModule != nullptr) mpModule->UpdateViews(0x7FFFFFFFu);
}

namespace {

constexpr int32_t kCmdUndo = 4020, kCmdTrim = 4021, kCmdDeleteRows = 4022, kCmdInsertRows = 4023, kCmdCopy = 4025,
                  kCmdCut = 4026, kCmdPaste = 4027, kCmdMirrorX = 4028, kCmdMirrorY = 4029, kCmdSnap = 4034,
                  kCmdQuantize = 4035, kCmdShowSelection = 4039, kCmdSelectAll = 4043, kCmdSelectX = 4044,
                  kCmdSelectY = 4045, kCmdNextRow = 4050, kCmdPrevRow = 4051, kCmdVerticalBar = 4061,
                  kCmdHorizontalBar = 4062, kCmdPositionLine = 4068, kCmdLoadRegion = 4024, kCmdLoadTable = 4052,
                  kCmdSaveTable = 4053, kCmdReloadTable = 4054, kCmdSaveTableAs = 4055;

constexpr const char* kOpenTableTitle = "Open Table File";

// A table file (or an audio or text file) chosen in the open dialog; false when cancelled.
bool ChooseTableFile(TStr& path) {
  VM::QB::FileName file;
  // The table files (whose folder the save remembers too), then everything a table loads from.
  const std::vector<VM::QB::FileTypeGroupHandle> groups{VM::QB::gFileGroupTables, VM::QB::gFileGroupTableSources};
  if (!VM::WKA::ChooseFileToOpen(kOpenTableTitle, groups, file)) return false;
  path = TStr::FromStd(file.path());
  return !path.IsEmpty();
}

bool IsProcessingCommand(int32_t id) { return id == 4030 || id == 4031 || id == 4032 || id == 4056; }

int32_t StyleOfCommand(int32_t id) {
  switch (id) {
    case 4046: return TWaveformViewParams::kPixel;
    case 4047: return TWaveformViewParams::kLine;
    case 4060: return TWaveformViewParams::kFill;
    case 4048: return TWaveformViewParams::kFillLine;
    case 4049: return TWaveformViewParams::k2D;
    case 4059: return TWaveformViewParams::k2DWaveform;
    default: return -1;
  }
}

}  // namespace

bool ArrayView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  if (mpArrayParams == nullptr || mpModule == nullptr) return WaveformView::HandleCommand(id, mode, value);
  if (value != nullptr) *value = 0;
  const bool run = mode == 0;
  TRealArray* t = GetTable();
  TArrayViewParams& ap = *mpArrayParams;
  TEnsemble* ensemble = mpModule->mpEnsemble;
  const bool table = t != nullptr;
  // The commands that act on the selected area are offered only when there is one (a menu offers
  // nothing else; the panel's own keys reach the same operations without the check).
  const bool selection = table && ap.GetSelectionLength() > 0 && ap.GetRowSelectionLength() > 0;
  // Every change of the table, by an edit or a load, reaches the views here.
  const auto refresh = [this]() {
    if (TRealArray* tt = GetTable()) tt->mChanged = 1;
    mPictureDirty = true;
    mpArrayParams->RedrawViews();
  };
  // An edit also leaves the table modified until it is saved.
  const auto done = [this, &refresh](bool changed) {
    if (!changed) return;
    if (TRealArray* tt = GetTable()) tt->mUnsaved = 1;
    refresh();
  };
  const int32_t style = StyleOfCommand(id);
  if (style >= 0) {
    if (run) SetStyle(style);
    return AnswerCommand(mode, value, true, ap.GetDisplayStyle() == style);
  }
  if (IsProcessingCommand(id)) {
    // "Set 2D Draw Value..." sets the value the pen draws with; the others process the selection.
    if (run && table) RunTableProcessingDialog(mpModule);
    return AnswerCommand(mode, value, id == 4056 ? table : selection, false);
  }
  switch (id) {
    case kCmdUndo:
      if (run && table && t->CanUndo()) {
        t->Undo();
        ap.ReapplySelections();
        done(true);
      }
      return AnswerCommand(mode, value, table && t->CanUndo(), false);
    case kCmdTrim:
      if (run && table) {
        // Every view of the module trims, panel A's first; after the first the selection covers
        // the whole table.
        for (int32_t panel : {1, 2})
          if (CtrlViewData* d = ViewDataOf(mpModule, panel))
            d->ForEachView([](CtrlView& view) {
              if (auto* v = dynamic_cast<ArrayView*>(&view)) v->Trim();
            });
        done(true);
      }
      return AnswerCommand(mode, value, selection, false);
    case kCmdCopy:
      if (run) Copy();
      return AnswerCommand(mode, value, selection, false);
    case kCmdCut:
      if (run) done(Cut());
      return AnswerCommand(mode, value, selection, false);
    case kCmdPaste: {
      const bool full = selection && ensemble != nullptr &&
                        (ensemble->GetTableClipboard() != nullptr || ensemble->GetAudioClipboard() != nullptr);
      if (run) done(Paste());
      return AnswerCommand(mode, value, full, false);
    }
    case kCmdMirrorX:
    case kCmdMirrorY:
      if (run && table) {
        StoreUndo();
        const int32_t x = ap.GetSelectionStart(), w = ap.GetSelectionLength();
        const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
        done((id == kCmdMirrorX ? t->MirrorX(x, w, y, h) : t->MirrorY(x, w, y, h)) == 0);
      }
      return AnswerCommand(mode, value, selection, false);
    case kCmdDeleteRows:
    case kCmdInsertRows:
      if (run && table) {
        StoreUndo();
        const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
        done((id == kCmdDeleteRows ? t->DeleteRows(y, h) : t->InsertRows(y, h)) == 0);
        ap.ReapplySelections();
      }
      return AnswerCommand(mode, value, selection, false);
    case kCmdLoadRegion: {
      TStr path;
      if (run && selection && ChooseTableFile(path)) {
        // The undo copy is taken once a file was chosen; a file that cannot be read leaves the
        // table as it was (and unmodified).
        t->StoreUndoCopy();
        done(t->LoadRegionFromFile(path, ap.GetSelectionStart(), ap.GetSelectionLength(), ap.GetRowSelectionStart(),
                                   ap.GetRowSelectionLength()) == 1);
      }
      return AnswerCommand(mode, value, selection, false);
    }
    case kCmdLoadTable: {
      TStr path;
      // The file's shared table becomes the module's; without one it keeps its table. The file of
      // the module's own table is read again, since the table in memory may differ from it.
      if (run && ChooseTableFile(path)) {
        const bool own = table && t->GetPath() == path;
        if (own ? t->Reload(mpModule) == 0 : TRealArray::GetOrCreateFromFile(path, mpModule, ensemble) != nullptr) {
          ap.ReapplySelections();
          refresh();
        }
      }
      return AnswerCommand(mode, value, true, false);
    }
    case kCmdSaveTable: {
      const bool named = table && !t->GetPath().IsEmpty();
      if (run && named) t->SaveToFile(t->GetPath());
      return AnswerCommand(mode, value, named && t->mUnsaved != 0, false);
    }
    case kCmdReloadTable:
      if (run && table && t->Reload(mpModule) == 0) {
        ap.ReapplySelections();
        refresh();
      }
      return AnswerCommand(mode, value, table && !t->GetPath().IsEmpty(), false);
    case kCmdSaveTableAs:
      if (run && table) {
        VM::QB::FileName file(t->GetPath().ToStd());
        // A table read from an audio or text file is offered as a table file beside it: the
        // proposal never replaces the file it came from.
        file.detectType();
        if (!t->GetPath().IsEmpty() && file.type() != VM::QB::gFileTypeTable && file.setType(VM::QB::gFileTypeTable))
          file.setExtensionFromType();
        if (VM::WKA::ChooseFileToSave("Save Table Data", VM::QB::gFileGroupTables, file))
          t->SaveToFile(TStr::FromStd(file.path()));
      }
      return AnswerCommand(mode, value, table, false);
    case kCmdSnap:
      if (run) ap.mSnapSelection = ap.mSnapSelection != 0 ? 0 : 1;
      return AnswerCommand(mode, value, true, ap.mSnapSelection != 0);
    case kCmdQuantize:
      if (run) ap.mQuantizeDrawValues = ap.mQuantizeDrawValues != 0 ? 0 : 1;
      return AnswerCommand(mode, value, true, ap.mQuantizeDrawValues != 0);
    case kCmdShowSelection:
      if (run && table) ap.ZoomToSelection();
      return AnswerCommand(mode, value, selection, false);
    case kCmdSelectAll:
    case kCmdSelectX:
    case kCmdSelectY:
      if (run && table) {
        if (id != kCmdSelectY) ap.SelectAllX();
        if (id != kCmdSelectX) ap.SelectAllY();
        ShowSelectionInTitle();
        mPictureDirty = true;
      }
      return AnswerCommand(mode, value, table && ap.GetEditMode() == TWaveformViewParams::kEditSelect, false);
    case kCmdNextRow:
    case kCmdPrevRow:
      if (run && table) {
        ap.StepRow(id == kCmdNextRow ? 1 : -1);
        UpdateRanges();
        ShowRangesInTitle();
        mpModule->UpdateViews(kFrameArea);
      }
      return AnswerCommand(mode, value, table && Rows() > 1, false);
    case kCmdVerticalBar:
      if (run) ap.SetVerticalScrollBar(ap.mVerticalScrollBar != 0 ? 0 : 1);
      return AnswerCommand(mode, value, true, ap.mVerticalScrollBar != 0);
    case kCmdHorizontalBar:
      if (run) ap.SetHorizontalScrollBar(ap.mHorizontalScrollBar != 0 ? 0 : 1);
      return AnswerCommand(mode, value, true, ap.mHorizontalScrollBar != 0);
    case kCmdPositionLine:
      if (run) ap.SetPositionLine(ap.mPositionLine != 0 ? 0 : 1);
      return AnswerCommand(mode, value, true, ap.mPositionLine != 0);
    default:
      return WaveformView::HandleCommand(id, mode, value);
  }
}
