// The dialog "Processing Table Data" over a table module's selected block: its form's buttons
// and edits, and the dialog the table commands open.
#include "app/dialogs/TableProcessingDialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "audiofiles/RealArray.h"
#include "panel/ArrayView.h"
#include "panel/ParamsViewData.h"
#include "panel/TableProcessingForm.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace app {
namespace {

// The table has six columns and two rows, with 1 to 6 in both rows. The selected block covers
// columns 1 to 5 of row 0, so column 0 and row 1 show whether a command reaches outside the block.
class TableProcessingTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallTableServices();
    module.mType = 421;
    data = std::make_unique<CtrlData<EventArrayViewData>>(&module);
    table = new TRealArray(&ensemble);
    table->Resize(6, 2);
    for (int32_t c = 0; c < 6; ++c) table->At(c, 0) = table->At(c, 1) = 1.0f + static_cast<float>(c);
    table->AttachTo(&module);
    params().SetEditMode(TWaveformViewParams::kEditSelect);
    params().SetSelection(1, 5);
    params().SetRowSelection(0, 1);
    // A draw value other than 1 lets the test tell it from the two factors, which open at 1.
    params().m2DDrawValue = 7.0f;
  }
  void TearDown() override {
    // The table is let go through the module while the module is still alive. The parameters are
    // deleted after the view data, and the pointer is cleared so that nothing later follows it to
    // freed memory.
    if (module.mpTable != nullptr) module.mpTable->ReleaseFromModule(&module);
    data.reset();
    delete module.mpArrayModParams;
    module.mpArrayModParams = nullptr;
    DialogTest::TearDown();
  }
  TArrayViewParams& params() { return *FindViewParams<TArrayViewParams>(&module); }
  std::vector<float> Row(int32_t r) const {
    std::vector<float> v;
    for (int32_t c = 0; c < table->mWidth; ++c) v.push_back(table->At(c, r));
    return v;
  }
  // The id must name a value edit of the form, since the result of the cast is dereferenced
  // directly.
  static VM::PXG::ValueEditControl& Edit(TableProcessingForm& f, uint32_t id) {
    return *dynamic_cast<VM::PXG::ValueEditControl*>(f.getControl(id));
  }
  // Puts the value into the edit and then hands the form the edit event itself, so the form's
  // reaction has run by the time this returns.
  static void Set(TableProcessingForm& f, uint32_t id, float v) {
    Edit(f, id).setValue(v, false, 0, nullptr, true);
    f.onControlEvent(id, VM::PXG::kEventValueEdit, nullptr);
  }

  // The ensemble comes before the module because the module is built from its address and must be
  // destroyed before it.
  TEnsemble ensemble{nullptr};
  TSModul module{&ensemble, nullptr, 0};
  std::unique_ptr<CtrlData<EventArrayViewData>> data;
  TRealArray* table = nullptr;
};

TEST_F(TableProcessingTest, TheButtonsActOnTheSelectedBlock) {
  TableProcessingDialog dialog(&module, &provider);
  ASSERT_TRUE(dialog.built());
  TableProcessingForm& f = *dialog.form();
  // The form opens with both factors at 1 and the module's draw value.
  EXPECT_EQ(Edit(f, TableProcessingForm::kScaleFactor).value(), 1.0f);
  EXPECT_EQ(Edit(f, TableProcessingForm::kEndFactor).value(), 1.0f);
  EXPECT_EQ(Edit(f, TableProcessingForm::kDrawValue).value(), 7.0f);
  const std::vector<float> before = Row(0);
  // Add 0 and Rotate 0 change nothing.
  f.onControlEvent(TableProcessingForm::kAdd, VM::PXG::kEventSwitch, nullptr);
  f.onControlEvent(TableProcessingForm::kRotate, VM::PXG::kEventSwitch, nullptr);
  EXPECT_EQ(Row(0), before);
  // A command that changes nothing must not leave an undo step either.
  EXPECT_FALSE(table->CanUndo());
  Set(f, TableProcessingForm::kAddValue, 0.5f);
  f.onControlEvent(TableProcessingForm::kAdd, VM::PXG::kEventSwitch, nullptr);
  EXPECT_EQ(Row(0), (std::vector<float>{1, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f}));
  EXPECT_EQ(Row(1), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  Set(f, TableProcessingForm::kRotateX, 1.0f);
  f.onControlEvent(TableProcessingForm::kRotate, VM::PXG::kEventSwitch, nullptr);
  // The rotation wraps inside the block: 6.5 goes from column 5 to column 1, the others move one
  // to the right, and column 0 keeps its 1.
  EXPECT_EQ(Row(0), (std::vector<float>{1, 6.5f, 2.5f, 3.5f, 4.5f, 5.5f}));
  // With the link switch at 0 the factors follow each other.
  Set(f, TableProcessingForm::kScaleFactor, 2.0f);
  EXPECT_EQ(Edit(f, TableProcessingForm::kEndFactor).value(), 2.0f);
  // Unlinked, a scale from 1 to 0 over five columns: 1, 0.75, 0.5, 0.25, 0.
  dynamic_cast<VM::PXG::SwitchControl*>(f.getControl(TableProcessingForm::kLink))->setState(1);
  Set(f, TableProcessingForm::kScaleFactor, 1.0f);
  Set(f, TableProcessingForm::kEndFactor, 0.0f);
  EXPECT_EQ(Edit(f, TableProcessingForm::kScaleFactor).value(), 1.0f);
  // With 4 in every column the result reads as 4 times the factor: 4, 3, 2, 1, 0 in columns 1 to
  // 5, and the untouched 4 in column 0.
  for (int32_t c = 0; c < 6; ++c) table->At(c, 0) = 4.0f;
  f.onControlEvent(TableProcessingForm::kScale, VM::PXG::kEventSwitch, nullptr);
  EXPECT_EQ(Row(0), (std::vector<float>{4, 4, 3, 2, 1, 0}));
  // The draw value edit sets the module's draw value; other controls and events are left.
  Set(f, TableProcessingForm::kDrawValue, 3.0f);
  EXPECT_EQ(params().m2DDrawValue, 3.0f);
  EXPECT_FALSE(f.onControlEvent(TableProcessingForm::kAdd, 1000, nullptr));
  EXPECT_FALSE(f.onControlEvent(23, VM::PXG::kEventSwitch, nullptr));
}

TEST_F(TableProcessingTest, TheTableCommandsOpenTheDialogModallyUntilClose) {
  InstallTableProcessingDialog(&provider);
  std::string title;
  bool open = false;
  // The command returns after the dialog has closed, so the dialog is examined from a step that
  // runs meanwhile. The step keeps its findings in locals, which are checked afterwards.
  source.setSteps({[&] {
                     auto* dialog = openDialog<TableProcessingDialog>();
                     open = dialog != nullptr;
                     if (dialog == nullptr) return;
                     title = backend.title(dialog->getWindowHandle());
                     click(dialog, dialog->form(), TableProcessingForm::kClose);
                   },
                   [] {}});
  RunTableProcessingDialog(&module);
  EXPECT_TRUE(open);
  EXPECT_EQ(title, "Processing Table Data");
  EXPECT_EQ(openDialog<TableProcessingDialog>(), nullptr);
  // Installs the default resources again, so the table commands no longer refer to this fixture's
  // provider.
  InstallTableProcessingDialog();
}

}  // namespace
}  // namespace app
