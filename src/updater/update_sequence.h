// The update run started by the window's start button.
#pragma once

#include "updater/update_manifest.h"

// Runs one whole update on the calling (detached) worker thread: download, digest check,
// extraction, closing the dock, backup, install with roll-back, clean-up and restart. Reports
// through the process-wide updaterWindow; must hold a FileWorkScope while it changes the
// installation folder.
void runUpdateSequence(UpdateManifest manifest);
