// What the dock watches of the other programs: which of its items' programs own a
// visible window, and when the foreground window changes.
//
// Event-driven: an out-of-context WinEvent hook (called on this thread inside its
// message loop) for window creation, destruction, showing and hiding and for the
// foreground, and a thread-pool wait on the process of each running item for its
// exit. Where a kind of event never arrives from other processes (Wine delivers
// their creations only), a check at most once a second stands in for it, and only
// while something depends on it; once such an event has been seen, the events are
// trusted and the check stops. Without show events, the creation of a hidden window
// by a watched program not yet running is followed up a few times within the next
// second, so a new program's dot comes with its window.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/owned.h"
#include "common/window_base.h"

inline constexpr wchar_t kWindowWatchWindowClass[] = L"TavloWindowWatchWindowClass";

class WindowWatch {
public:
    struct Callbacks {
        std::function<void()> programsChanged;    // isRunning may answer differently now
        std::function<void()> foregroundChanged;  // the foreground window or its place may have changed
    };

    WindowWatch();
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Creates the watch's message window; the callbacks run on this thread.
    bool start(HINSTANCE instance, Callbacks callbacks_);
    bool started() const { return hwnd != nullptr; }
    // The programs to watch (empty texts ignored); none stops watching programs.
    void watchPrograms(const std::vector<std::wstring>& programs_);
    void watchForeground(bool on);
    bool isRunning(const std::wstring& program) const;

    // Which kinds of event have arrived from other processes, and whether the
    // stand-in check is due.
    struct EventsSeen {
        bool shows = false;
        bool hides = false;
        bool foreground = false;
    };
    EventsSeen eventsSeen() const { return seen_; }
    bool checkPending() const { return checkTimerSet_; }

private:
    friend struct WindowRoute<WindowWatch>;
    struct Process;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    static void CALLBACK winEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                      DWORD thread, DWORD time);
    static void CALLBACK processExited(void* context, BOOLEAN timedOut);
    void onWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window);
    void updateHooks();
    void followForegroundProcess(HWND foreground);
    void postRescan();
    void rescan();
    bool programsNeedCheck() const;
    bool foregroundNeedsCheck() const;
    void updateCheck();
    void onCheck();
    // The window in front as the stand-in check sees it.
    struct ForegroundLook {
        bool known = false;  // false: unlike any look
        HWND window = nullptr;
        RECT rect{};
        LONG_PTR style = 0;
    };
    static ForegroundLook lookAtForeground();
    static bool sameLook(const ForegroundLook& a, const ForegroundLook& b);
    bool mayStartRunning(DWORD pid) const;
    bool createdWindowShown();
    void onFollowUp();

    HWND hwnd = nullptr;
    Callbacks callbacks_;
    std::vector<std::wstring> programs_;  // one of each
    std::set<std::wstring> programKeys_;  // their path keys
    bool foregroundWatched_ = false;

    OwnedWinEventHook objectHook_;      // creation, destruction, showing, hiding
    OwnedWinEventHook foregroundHook_;  // the foreground
    OwnedWinEventHook locationHook_;    // moves and sizes of the foreground process's windows
    DWORD locationProcess_ = 0;

    std::map<DWORD, std::unique_ptr<Process>> processes_;  // by id: the owners of counted windows
    std::map<HWND, DWORD> counted_;                        // visible, unowned top-level windows of the last scan
    // Hidden new windows of watched programs not running yet: what could bring a dot.
    struct CreatedWindow {
        DWORD pid = 0;
        DWORD tick = 0;  // when it was created
    };
    std::map<HWND, CreatedWindow> created_;
    size_t followUpStep_ = 0;
    std::set<std::wstring> running_;  // path keys of the watched programs that run
    bool rescanPosted_ = false;

    EventsSeen seen_;
    bool checkTimerSet_ = false;
    ForegroundLook lastForeground_;  // as the stand-in check saw it
};
