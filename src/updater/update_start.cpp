#include "updater/update_start.h"

#include <windows.h>

#include <memory>

#include "common/owned.h"
#include "updater/update_sequence.h"
#include "updater/updater_process.h"
#include "updater/updater_window.h"

namespace {
DWORD WINAPI updateThread(void* parameter) {
    std::unique_ptr<UpdateManifest> manifest(static_cast<UpdateManifest*>(parameter));
    runUpdateSequence(std::move(*manifest));
    return 0;
}
}  // namespace

void startUpdateSequence(UpdateManifest manifest) {
    auto copy = std::make_unique<UpdateManifest>(std::move(manifest));
    OwnedHandle thread(CreateThread(nullptr, 0, &updateThread, copy.get(), 0, nullptr));
    if (!thread) {
        if (updaterWindow) updaterWindow->setError(L"无法启动更新");
        return;
    }
    (void)copy.release();  // owned by the thread now
}
