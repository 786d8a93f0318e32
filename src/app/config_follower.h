// The dock's side of config.json: following what other programs write to it, once the file
// is quiet, and committing the dock's own changes (a new place, a new order) on the file as
// it is at that moment, so that a hand edit made just before is never written over. A read
// that is not whole (the file missing, held open, cut short or unreadable) is never shown
// and never built on: the bar keeps what it shows and the dock's changes wait for the file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/file_watcher.h"
#include "common/thread.h"
#include "config/config.h"
#include "config/config_change.h"
#include "config/config_file.h"

// A change the dock makes to its configuration, as any read of the file can take it.
using ConfigChange = std::function<bool(DockConfig&)>;

struct ConfigFollowerSettings {
    uint32_t quietMs = 200;  // a changed file is read once it has been quiet this long
};

// What the dock shows after the follower looked at the file.
struct ConfigUpdate {
    enum class Apply { none, light, full };
    Apply apply = Apply::none;
    DockConfig config;
};

// Writes one configuration on a thread of its own and posts a message when it is done.
class ConfigWriter {
public:
    ConfigWriter() = default;
    ~ConfigWriter() { wait(); }
    ConfigWriter(const ConfigWriter&) = delete;
    ConfigWriter& operator=(const ConfigWriter&) = delete;

    struct Outcome {
        SaveResult result = SaveResult::failed;
        FileFingerprint written;
    };
    // False while a write is in flight. The file is replaced only while it holds `expected`.
    bool start(DockConfig config, std::wstring path, FileFingerprint expected, HWND notify, UINT message);
    bool busy() const { return thread_.joinable(); }
    // Waits for the write in flight; its outcome, or nothing when none was in flight.
    std::optional<Outcome> wait();

private:
    Thread thread_;
    Outcome outcome_;  // written by the thread, read once it has been joined
};

class ConfigFollower {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds

    explicit ConfigFollower(std::wstring path, ConfigFollowerSettings settings = {}, Clock clock = {});
    ConfigFollower(const ConfigFollower&) = delete;
    ConfigFollower& operator=(const ConfigFollower&) = delete;

    // Where the end of a write is posted (no parameters); the window then calls writeEnded.
    void notifyWritesTo(HWND window, UINT message);
    // Watches the folder and posts `message` to `window` after every change that may concern
    // the file (the window then calls changeReported); false when it cannot be watched.
    bool watch(const std::wstring& folder, const std::wstring& fileName, HWND window, UINT message);
    void stopWatching() { watcher_.stop(); }

    // Reads the file now (start-up, a reload, after a command): what to show, or nothing when
    // the read was not whole and a good state is shown already (at start-up the defaults).
    std::optional<DockConfig> read();

    // A change of the file may have been reported: the quiet period starts again.
    void changeReported();
    // Milliseconds until the follower wants to look at the file again; nothing while it waits
    // for the next report.
    std::optional<uint32_t> nextLook() const;
    // The time came: what the file brought. `holdApply` defers an apply (a drag is under way).
    ConfigUpdate look(bool holdApply = false);

    // The dock's own change: made on the file as it is now and written off this thread. The
    // update shows other changes the file had meanwhile, with this one on top.
    ConfigUpdate commit(ConfigChange change);
    // The write in flight ended.
    ConfigUpdate writeEnded();
    // Before a command writes the file itself: the write in flight ends, the dock's waiting
    // changes are written, and a file that cannot be read is given the state the bar shows
    // (its bytes kept first), so that the command has a whole file to build on.
    void prepareForCommand();

    bool writing() const { return writer_.busy(); }
    // Own changes not yet in the file.
    size_t waitingChanges() const { return pending_.size() + inFlight_.size(); }
    const std::wstring& path() const { return path_; }

private:
    uint64_t now() const;
    void lookAgainSoon();
    // Takes a whole read as the file's state and hands back what it holds.
    DockConfig take(ConfigRead fresh);
    // What the bar shows: the file's state with the dock's waiting changes, which it shows at once.
    DockConfig shownState() const;
    void notWhole(const ConfigRead& fresh);
    // Starts writing the waiting changes on what the file is known to hold; the update shows
    // `taken` (what was just read, if anything) with them on top, measured against `shown`.
    ConfigUpdate flush(std::optional<DockConfig> taken, const DockConfig& shown);

    std::wstring path_;
    ConfigFollowerSettings settings_;
    Clock clock_;
    HWND notify_ = nullptr;
    UINT message_ = 0;

    FileFingerprint known_;    // the file as last read or written
    bool knownWhole_ = false;  // and that was a whole read or a write of ours
    DockConfig fileState_;     // what it held then (the dock's live copy moves on)
    bool shownGood_ = false;   // a whole read was shown

    std::optional<uint64_t> lookAt_;
    FileStamp quietStamp_;

    std::vector<ConfigChange> pending_;   // own changes waiting for the file
    std::vector<ConfigChange> inFlight_;  // those the write in flight holds
    FileWatcher watcher_;
    ConfigWriter writer_;
};
