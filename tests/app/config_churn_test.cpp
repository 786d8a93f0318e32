// Hand edits in every style people's editors and scripts use, interleaved with the dock's own
// saves, for a few hundred rounds: nothing the user wrote is lost, and the dock never writes
// an empty or older bar over a fuller file.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "app/live_dock.h"
#include "common/monitors.h"
#include "config/config_file.h"
#include "dock/placement.h"

namespace {

bool writeAll(HANDLE file, std::string_view bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Tries again while the dock reads or replaces the file, as editors do; false after 5 s.
bool retried(const std::function<bool()>& attempt) {
    for (int round = 0; round < 5000; ++round) {
        if (attempt()) return true;
        Sleep(1);
    }
    return false;
}

OwnedFile openToWrite(const std::wstring& path, DWORD share) {
    OwnedFile file;
    retried([&] {
        file.reset(CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, 0, nullptr));
        return static_cast<bool>(file);
    });
    return file;
}

struct Writer {
    std::wstring path;
    std::mt19937 random{20261226};

    DWORD pause(DWORD most) { return std::uniform_int_distribution<DWORD>(0, most)(random); }

    // One complete write of the document in the style given; false when it could not be made.
    bool write(int style, const std::string& document) {
        switch (style) {
            case 0: {  // in place
                OwnedFile file = openToWrite(path, FILE_SHARE_READ);
                return file && writeAll(file.get(), document);
            }
            case 1: {  // beside it, then over it
                const std::wstring temporary = path + L".edit";
                return writeFileBytes(temporary, document) && retried([&] {
                           return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
                       });
            }
            case 2: {  // in two steps with a pause
                OwnedFile file = openToWrite(path, FILE_SHARE_READ);
                if (!file || !writeAll(file.get(), std::string_view(document).substr(0, document.size() / 2)))
                    return false;
                Sleep(pause(300));
                return writeAll(file.get(), std::string_view(document).substr(document.size() / 2));
            }
            case 3: {  // deleted, then made again
                if (!retried([&] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }))
                    return false;
                Sleep(pause(300));
                OwnedFile file = openToWrite(path, FILE_SHARE_READ);
                return file && writeAll(file.get(), document);
            }
            case 4: {  // held open against everyone while it is written
                OwnedFile file = openToWrite(path, 0);
                const bool written = file && writeAll(file.get(), document);
                Sleep(pause(400));
                return written;
            }
            default: {  // a burst: the same file several times within a few milliseconds
                bool written = true;
                for (int i = 0; i < 5; ++i) {
                    OwnedFile file = openToWrite(path, FILE_SHARE_READ);
                    written = file && writeAll(file.get(), document) && written;
                }
                return written;
            }
        }
    }
};

}  // namespace

TEST(ConfigChurn, HandEditsAndTheDocksSavesLoseNothing) {
    constexpr int kStart = 20;
    constexpr int kEdits = 200;
    LiveDock live(barDocument(kStart));
    const std::wstring path = live.dock().configFile();

    // The user's edits only ever add an item, so a whole file with fewer items than the last
    // complete edit can only be an older state written over it.
    std::atomic<int> lastComplete{kStart};
    std::atomic<bool> done{false};
    std::atomic<int> failedEdits{0};
    std::thread user([&] {
        Writer writer{path};
        for (int edit = 1; edit <= kEdits; ++edit) {
            const int style = static_cast<int>(writer.random() % 6);
            if (!writer.write(style, barDocument(kStart + edit))) ++failedEdits;
            lastComplete = kStart + edit;
            Sleep(writer.pause(60));
        }
        done = true;
    });
    std::atomic<int> olderWrites{0};
    std::atomic<int> emptyWrites{0};
    std::thread watcher([&] {
        bool seenOlder = false;
        bool empty = false;
        while (!done) {
            const int floor = lastComplete;
            Sleep(2);
            const ConfigRead read = readConfigFile(path);
            if (!read.whole()) continue;
            const int items = static_cast<int>(read.config.apps.size());
            // Counted once for each time it happens, not for each look at it.
            const bool older = items < floor;
            if (items == 0 && !empty) ++emptyWrites;
            if (older && !seenOlder) ++olderWrites;
            empty = items == 0;
            seenOlder = older;
        }
    });

    // Meanwhile the bar is moved again and again.
    std::mt19937 random(7);
    int moves = 0;
    while (!done) {
        pumpMessages(std::uniform_int_distribution<DWORD>(0, 120)(random));
        const int x = 100 + static_cast<int>(random() % 400);
        SetWindowPos(live.hwnd(), nullptr, x, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
        ++moves;
    }
    user.join();
    watcher.join();

    // The last move comes after the last edit: the file holds both. By now the bar is wider
    // than the screen, so the end of the move keeps its first icons on it.
    ASSERT_TRUE(pumpUntil([&] { return live.dock().liveConfig().apps.size() == kStart + kEdits; }, 10000));
    SetWindowPos(live.hwnd(), nullptr, 77, 333, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const IntRect movedTo = windowRectOf(live.hwnd());
    SendMessageW(live.hwnd(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(live.waitForSaves());
    const IntPoint settled = settledDockPlace(movedTo, currentMonitors());
    const DockConfig saved = loadConfig(path);
    EXPECT_EQ(saved.apps.size(), static_cast<size_t>(kStart + kEdits));
    EXPECT_EQ(saved.dock.x, settled.x);
    EXPECT_EQ(saved.dock.y, 333);
    EXPECT_EQ(failedEdits, 0);
    EXPECT_EQ(olderWrites, 0);
    EXPECT_EQ(emptyWrites, 0);
    std::printf("churn: %d edits, %d moves, %d older and %d empty writes seen\n", kEdits, moves, olderWrites.load(),
                emptyWrites.load());
}
