// Installs the sample kernels' access to sample maps and entries (program start-up).
#pragma once

void InstallSampleZoneAccess();
