// Placeholder until the real update run lands; replaced by the installing side's file of the same name.
#include "updater/update_sequence.h"

#include "updater/updater_process.h"
#include "updater/updater_window.h"

void runUpdateSequence(UpdateManifest) {
    if (updaterWindow) updaterWindow->setError(L"自动更新尚未实现，请访问官网手动下载");
}
