// The main window's panel area: after an ensemble is loaded, the panel window of its structure
// joins the main window's view area in place of the one that showed the previous structure.
#pragma once

class TQuorbel;

// Nothing without a main window or in a batch run.
void RefreshPanelArea(TQuorbel& quorbel);
