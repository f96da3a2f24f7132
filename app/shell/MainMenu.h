// The main window's menu bar and its sample-rate items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wka/Menu.h"

class TQuorbel;

namespace app {

// Fills an empty menu bar: File, Edit (Undo, Redo), Settings (the Sample Rate submenu, MIDI
// Learn), System, View and "?". The commands go to the root controller's command handler. True.
// The File menu lists the recent ensembles first.
bool BuildMainMenu(VM::WKA::HMenu& menu, const std::vector<std::string>& recent = {});
// The recent ensembles as items 1021 to 1028 ("1 <path>"), then a separator; nothing without any.
void AddRecentEnsembleItems(VM::WKA::HMenu& file, const std::vector<std::string>& recent);
// The File menu's recent items (and their separator) replaced by the list's.
void ReplaceRecentEnsembleItems(VM::WKA::HMenu& file, const std::vector<std::string>& recent);
// Item i of the sample-rate submenu (command 1159 + i) reads "%d Hz" of rates[i].
void RelabelSampleRateItems(VM::WKA::HMenu menu, const std::vector<int32_t>& rates);
// The root controller's routine after its offered rates changed: its main menu relabelled.
void RelabelRootSampleRateMenu(TQuorbel& root);

}  // namespace app
