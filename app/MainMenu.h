// The main window's menu bar and its sample-rate items.
#pragma once

#include <cstdint>
#include <vector>

#include "wka/Menu.h"

class TQuorbel;

namespace app {

// Fills an empty menu bar: File, Settings (the Sample Rate submenu, MIDI Learn), System, View
// and "?". The commands go to the root controller's command handler. True.
bool BuildMainMenu(VM::WKA::HMenu& menu);
// Item i of the sample-rate submenu (command 1159 + i) reads "%d Hz" of rates[i].
void RelabelSampleRateItems(VM::WKA::HMenu menu, const std::vector<int32_t>& rates);
// The root controller's routine after its offered rates changed: its main menu relabelled.
void RelabelRootSampleRateMenu(TQuorbel& root);

}  // namespace app
