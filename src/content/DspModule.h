#pragma once

// The audio plug-in that removes vocals. Where it is missing, these do nothing.

void LoadDspModuleRegister();
void LoadDspModuleSetChannel(int mode);
