// Installs the structure builder's control-parameter passes (IStructureBuildHooks). At start-up.
#pragma once

void RegisterControlBuildHooks();
