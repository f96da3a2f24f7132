// The panel data of control modules made by their panel-control kind, and its part in module
// records. InstallPanelData installs both at start-up.
#pragma once

class ICtrlData;
class TSModul;

// Null for a null module, for modules without a panel control and for kinds whose views have
// not been built yet; otherwise new panel data owned by the caller.
ICtrlData* CreateCtrlData(TSModul* module);

// Installs CreateCtrlData as the structure's factory, the panel-data part of module records and
// the tables' notices to their views' records.
void InstallPanelData();
