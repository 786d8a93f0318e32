// Starts the update run on its own detached thread (the start button's handler).
#pragma once

#include "updater/update_manifest.h"

void startUpdateSequence(UpdateManifest manifest);
