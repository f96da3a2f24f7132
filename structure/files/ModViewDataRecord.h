// The view-data section of module records: every module's box (and a macro's or instrument's
// structure-window placements) travels in its record.
#pragma once

// Installs the section's hook. At start-up, before any thread reads files.
void InstallModViewDataRecords();
