// The updater's one window: its controls, display states and the operations
// through which the workers change what it shows.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "common/owned.h"
#include "common/window_base.h"
#include "updater/update_manifest.h"
#include "updater/updater_options.h"

enum class UpdaterState : int {
    Checking = 0,
    UpToDate = 1,
    UpdateAvailable = 2,
    Downloading = 3,
    Extracting = 4,
    Installing = 5,
    Done = 6,
    Failed = 7,
    RollingBack = 8,
};

// The status line of a state; errorText completes Failed, forceUpdate marks an offer.
std::wstring stateText(UpdaterState state, bool forceUpdate, const std::wstring& errorText);

enum UpdaterControlId : int {
    IDC_CURRENT_VERSION = 101,
    IDC_LATEST_VERSION = 102,
    IDC_STATUS = 103,
    IDC_CHANGELOG = 104,
    IDC_PROGRESS = 105,
    IDC_START_UPDATE = 106,
    IDC_WEBSITE = 107,
};

// One piece of news for the window: a copy of what a worker has to say. The interface thread
// applies events in the order they were posted; no worker touches the window itself.
struct UpdaterEvent {
    enum class Kind { CurrentVersion, Manifest, State, Error, Progress, StartHandler, EnableStart, Show, Close };
    Kind kind = Kind::State;
    UpdaterState state = UpdaterState::Checking;
    std::wstring text;  // the detail of State, the reason of Error, the text of Progress
    int percent = 0;
    bool enabled = false;
    AppVersion version;
    UpdateManifest manifest;
    std::function<void()> handler;
};

// Posted to the window when events are waiting.
inline constexpr UINT WM_UPDATER_EVENTS = WM_APP + 1;

struct UpdaterWindow {
    UpdaterWindow() = default;
    ~UpdaterWindow() { destroy(); }
    UpdaterWindow(const UpdaterWindow&) = delete;
    UpdaterWindow& operator=(const UpdaterWindow&) = delete;

    // Creates the window and its controls, hidden. False when the class or the window cannot be made.
    bool create(HINSTANCE instance, UpdaterMode mode);
    // Destroys the window and deletes both fonts.
    void destroy();

    // The operations. On the interface thread they take effect at once; from any other thread
    // they post an event, applied when the interface thread next reads its messages.
    void setCurrentVersion(const AppVersion& version);
    void setManifest(const UpdateManifest& newManifest);
    void setState(UpdaterState newState, const std::wstring& detail);
    void setError(const std::wstring& text);
    void setProgress(int percent, const std::wstring& text);
    void setStartUpdateHandler(std::function<void()> handler);
    void enableStartButton(bool enabled);
    void show();
    void close();
    void post(UpdaterEvent event);

    // Renders every text and the progress bar from the fields.
    void refresh();

    // Sees every event as it is posted, on the posting thread (the tests follow a run through it).
    std::function<void(const UpdaterEvent&)> watcher;

    HWND hwnd = nullptr;
    HINSTANCE instance = nullptr;
    UpdaterMode mode = UpdaterMode::Silent;
    UpdaterState state = UpdaterState::Checking;
    std::wstring currentVersionText;
    int32_t currentVersionCode = 0;
    UpdateManifest manifest;
    std::wstring detailText;
    std::wstring errorText;
    int progress = 0;
    HWND currentVersionLabel = nullptr;
    HWND latestVersionLabel = nullptr;
    HWND statusLabel = nullptr;
    HWND changelogBox = nullptr;
    HWND progressBar = nullptr;
    HWND startButton = nullptr;
    HWND websiteButton = nullptr;
    std::function<void()> onStartUpdate;
    int dpi = 96;
    OwnedFont normalFont;
    OwnedFont boldFont;
    // Opened by the website button; a setting of the build, given by the entry point.
    std::wstring websiteUrl;

private:
    friend struct WindowRoute<UpdaterWindow>;
    void apply(const UpdaterEvent& event);
    void applyWaitingEvents();
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void onClose();
    void createFonts();
    void createControls();
    int scale(int length) const { return MulDiv(length, dpi, 96); }

    // The thread that owns the window, and where events go (null once it is destroyed): both
    // read by posting threads, hence set apart from the fields above.
    std::atomic<DWORD> interfaceThread_{0};
    // What the changelog box holds: set again only when it changes (a long text is costly to lay out).
    std::wstring shownChangelog_;
    std::atomic<HWND> eventTarget_{nullptr};
    std::mutex eventsMutex_;
    std::deque<UpdaterEvent> events_;
};

// The changelog box shows at most this many lines and characters; what is cut gives way to
// kChangelogCutMarker on a line of its own.
inline constexpr size_t kMaxChangelogLines = 100;
inline constexpr size_t kMaxChangelogChars = 4000;
inline constexpr wchar_t kChangelogCutMarker[] = L"……（更新日志过长，其余内容未显示）";

// The latest-version label and the changelog box as refresh renders them.
std::wstring latestVersionText(const UpdateManifest& manifest);
std::wstring changelogText(const std::vector<std::wstring>& lines);
