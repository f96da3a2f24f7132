// The layout step every sample ensemble passes before it is saved: each shown view of a frame
// gets a place on the panel where its label, control and value box lie over no other view.
#pragma once

class TSModul;

namespace app {

// Lays out the views of every instrument frame from root down (the root's among them) on panels A and B. A view placed by its
// builder keeps its place; every other shown view goes to the first free place of the frame's
// columns (kPanelColumnWidth wide, as the demo's faders stand), row by row, clear of the views
// already there. Only view data change.
void LayOutPanelViews(TSModul* root);

}  // namespace app
