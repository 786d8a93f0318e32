#include "app/config_follower.h"

#include <algorithm>
#include <iterator>

bool ConfigWriter::start(DockConfig config, std::wstring path, FileFingerprint expected, HWND notify, UINT message) {
    if (busy()) return false;
    return thread_.start([this, config = std::move(config), path = std::move(path), expected, notify, message] {
        Outcome outcome;
        outcome.result = saveConfigOver(config, path, expected, &outcome.written, L".dock.tmp");
        outcome_ = outcome;
        if (notify) PostMessageW(notify, message, 0, 0);
    });
}

std::optional<ConfigWriter::Outcome> ConfigWriter::wait() {
    if (!thread_.joinable()) return std::nullopt;
    thread_.join();
    return outcome_;
}

ConfigFollower::ConfigFollower(std::wstring path, ConfigFollowerSettings settings, Clock clock)
    : path_(std::move(path)), settings_(settings), clock_(std::move(clock)) {}

void ConfigFollower::notifyWritesTo(HWND window, UINT message) {
    notify_ = window;
    message_ = message;
}

bool ConfigFollower::watch(const std::wstring& folder, const std::wstring& fileName, HWND window, UINT message) {
    return watcher_.start(folder, fileName, window, message);
}

uint64_t ConfigFollower::now() const {
    return clock_ ? clock_() : GetTickCount64();
}

void ConfigFollower::lookAgainSoon() {
    lookAt_ = now() + settings_.quietMs;
}

std::optional<DockConfig> ConfigFollower::read() {
    // A write of ours lands first, so the read sees it.
    if (writer_.busy()) writeEnded();
    ConfigRead fresh = readConfigFile(path_);
    if (fresh.whole()) {
        const DockConfig shown = shownState();
        return flush(take(std::move(fresh)), shown).config;
    }
    notWhole(fresh);
    if (shownGood_) return std::nullopt;
    fileState_ = fresh.config;
    return std::move(fresh.config);
}

void ConfigFollower::changeReported() {
    quietStamp_ = fileStamp(path_);
    lookAgainSoon();
}

std::optional<uint32_t> ConfigFollower::nextLook() const {
    if (!lookAt_) return std::nullopt;
    const uint64_t at = *lookAt_;
    const uint64_t current = now();
    return static_cast<uint32_t>(at > current ? at - current : 0);
}

ConfigUpdate ConfigFollower::look(bool holdApply) {
    if (!lookAt_ || now() < *lookAt_) return {};
    // A writer still at work moved the size or the time since the last look: one more round.
    const FileStamp stamp = fileStamp(path_);
    if (stamp != quietStamp_) {
        quietStamp_ = stamp;
        lookAgainSoon();
        return {};
    }
    // Our own write lands first; its end tells what the file holds.
    if (writer_.busy()) {
        lookAgainSoon();
        return {};
    }
    const FileFingerprint seen = fileFingerprint(path_);
    if (seen == known_ && knownWhole_) {
        lookAt_.reset();  // the dock's own save, or written back as it was; a waiting one goes now
        return flush(std::nullopt, shownState());
    }
    if (holdApply) {
        lookAgainSoon();
        return {};
    }
    lookAt_.reset();
    ConfigRead fresh = readConfigFile(path_);
    if (!fresh.whole()) {
        // Deleted, cut short or broken: the bar keeps what it shows; the next change is reported.
        notWhole(fresh);
        return {};
    }
    const DockConfig shown = shownState();
    return flush(take(std::move(fresh)), shown);
}

DockConfig ConfigFollower::shownState() const {
    DockConfig shown = fileState_;
    for (const ConfigChange& change : pending_) change(shown);
    return shown;
}

void ConfigFollower::notWhole(const ConfigRead& fresh) {
    known_ = fresh.print;
    knownWhole_ = false;
    // Held open: looked at again until it can be read, whether or not a change is reported.
    if (fresh.state == ConfigFileState::locked) lookAgainSoon();
}

DockConfig ConfigFollower::take(ConfigRead fresh) {
    known_ = fresh.print;
    knownWhole_ = true;
    shownGood_ = true;
    fileState_ = fresh.config;
    return std::move(fresh.config);
}

ConfigUpdate ConfigFollower::commit(ConfigChange change) {
    pending_.push_back(std::move(change));
    // What the bar showed before is needed only if the file turns out to have changed.
    if (knownWhole_ && !writer_.busy()) return flush(std::nullopt, fileState_);
    const DockConfig shown = shownState();
    return flush(std::nullopt, shown);
}

ConfigUpdate ConfigFollower::flush(std::optional<DockConfig> taken, const DockConfig& shown) {
    // The update shows what was taken from the file, with the waiting changes on top.
    auto updateFor = [&](std::optional<DockConfig> config) {
        ConfigUpdate update;
        if (!config) return update;
        update.apply = needsFullApply(shown, *config) ? ConfigUpdate::Apply::full : ConfigUpdate::Apply::light;
        update.config = std::move(*config);
        return update;
    };
    if (pending_.empty() || writer_.busy()) return updateFor(std::move(taken));
    if (!knownWhole_) {
        // The file was not whole when last seen: build on it only once it is.
        ConfigRead fresh = readConfigFile(path_);
        if (!fresh.whole()) {
            notWhole(fresh);
            return updateFor(std::move(taken));
        }
        taken = take(std::move(fresh));
    }
    // Made on the state itself: a copy of a large bar costs the interface thread more than the
    // changes do. The writer normalizes what it writes.
    bool changed = false;
    for (const ConfigChange& change : pending_) changed = change(fileState_) || changed;
    std::move(pending_.begin(), pending_.end(), std::back_inserter(inFlight_));
    pending_.clear();
    // If the file changed since it was read, the writer leaves it alone and the changes are
    // made again on the new content.
    if (!changed || !writer_.start(fileState_, path_, known_, notify_, message_)) {
        if (changed) knownWhole_ = false;  // the file does not hold what the bar shows
        inFlight_.clear();
    }
    if (!taken) return {};
    DockConfig shownNow = fileState_;
    normalize(shownNow);
    return updateFor(std::move(shownNow));
}

ConfigUpdate ConfigFollower::writeEnded() {
    const std::optional<ConfigWriter::Outcome> outcome = writer_.wait();
    if (!outcome) return {};
    switch (outcome->result) {
        case SaveResult::saved:
            known_ = outcome->written;
            knownWhole_ = true;
            inFlight_.clear();
            return flush(std::nullopt, fileState_);
        case SaveResult::changedMeanwhile: {
            // Someone else wrote first: their file, then our changes on top.
            inFlight_.insert(inFlight_.end(), std::make_move_iterator(pending_.begin()),
                             std::make_move_iterator(pending_.end()));
            pending_ = std::move(inFlight_);
            inFlight_.clear();
            const DockConfig shown = shownState();
            ConfigRead fresh = readConfigFile(path_);
            if (!fresh.whole()) {
                notWhole(fresh);
                return {};
            }
            return flush(take(std::move(fresh)), shown);
        }
        case SaveResult::busy:
            // Held open by another program: tried again at the next look.
            pending_.insert(pending_.begin(), std::make_move_iterator(inFlight_.begin()),
                            std::make_move_iterator(inFlight_.end()));
            inFlight_.clear();
            lookAgainSoon();
            return {};
        case SaveResult::failed:
            break;
    }
    // The file holds what it held before (a full disk, say); the next look reads it again.
    inFlight_.clear();
    knownWhole_ = false;
    known_ = FileFingerprint{};
    return {};
}

void ConfigFollower::prepareForCommand() {
    if (writer_.busy()) writeEnded();
    ConfigRead fresh = readConfigFile(path_);
    if (fresh.state == ConfigFileState::locked) return;  // the command cannot write either
    if (fresh.whole() && pending_.empty()) {
        take(std::move(fresh));
        return;
    }
    // Missing or unreadable: the bar's state goes back into the file, the broken bytes kept
    // beside it by the save; whole with changes waiting: they are written now.
    DockConfig base = fresh.whole() ? fresh.config : fileState_;
    for (const ConfigChange& change : pending_) change(base);
    pending_.clear();
    normalize(base);
    FileFingerprint written;
    if (saveConfigOver(base, path_, fresh.print, &written) == SaveResult::saved) {
        known_ = written;
        knownWhole_ = true;
        fileState_ = std::move(base);
    }
}
