// The contents of test form 903 set by code, shared by its headless test and the window probe
// (header only, not part of the program): the list's three columns (70 pixels, column 1
// editable) and thirty rows with icons, and the tree with its root hidden and three levels
// (Alpha > Alpha one, Beta > Beta one > Beta one one).
#pragma once

#include <string>

#include "pxg/ListControl.h"
#include "pxg/TreeControl.h"

namespace VM::PXG {

struct ViewFormItems {
  TreeItem* alpha = nullptr;
  TreeItem* beta = nullptr;
};

inline ViewFormItems FillViewForm(ListControl& list, TreeControl& tree) {
  const char* titles[] = {"Name", "Value", "Kind"};
  for (int c = 0; c < 3; ++c) {
    list.columnWidth[c] = 70;
    list.columnTitle[c] = titles[c];
  }
  list.columnEditMode[1] = 1;
  for (int r = 0; r < 30; ++r) {
    list.addRow();
    const std::string n = (r < 10 ? "Row 0" : "Row ") + std::to_string(r);
    list.setCellText(r, 0, n.c_str(), nullptr);
    list.setCellText(r, 1, std::to_string(r * 3).c_str(), nullptr);
    list.setCellText(r, 2, r % 2 ? "odd" : "even", nullptr);
    list.setRowIcon(r, r % 24);
  }
  tree.setShowRoot(false);
  ViewFormItems items;
  items.alpha = tree.addItem(tree.root(), "Alpha", 1, false, nullptr);
  items.beta = tree.addItem(tree.root(), "Beta", 2, false, nullptr);
  tree.addItem(items.alpha, "Alpha one", 3, false, nullptr)->closedFrame = 4;
  TreeItem* b1 = tree.addItem(items.beta, "Beta one", 4, false, nullptr);
  tree.addItem(b1, "Beta one one", 5, false, nullptr);
  items.alpha->closedFrame = items.beta->closedFrame = 0;
  items.alpha->openFrame = items.beta->openFrame = 1;
  list.updateLayout();
  tree.updateLayout();
  return items;
}

}  // namespace VM::PXG
