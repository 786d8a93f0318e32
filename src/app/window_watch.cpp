#include "app/window_watch.h"

#include <algorithm>
#include <iterator>

#include "common/diagnostics.h"
#include "dock/running.h"

namespace {

constexpr UINT WM_WATCH_RESCAN = WM_APP + 1;
constexpr UINT WM_WATCH_PROCESS_EXIT = WM_APP + 2;  // wParam: the process id
constexpr UINT_PTR TIMER_CHECK = 1;
constexpr UINT_PTR TIMER_FOLLOW_UP = 2;

constexpr DWORD kCheckInterval = 1000;
// Where show events never come, a creation event is followed up this long after it
// (50, 150, 350 and 750 ms), when the window it announced has usually been shown.
constexpr DWORD kFollowUpDelays[] = {50, 100, 200, 400};
// How long a hidden new window is looked at for its showing.
constexpr DWORD kCreatedWindowWatch = 30000;

// The watches with hooks: the hook procedure has no other way to find them.
std::vector<WindowWatch*> liveWatches;

DWORD processOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// Proof that other processes' events come needs a window that still tells its owner.
bool ofOtherProcess(HWND window) {
    const DWORD pid = processOf(window);
    return pid != 0 && pid != GetCurrentProcessId();
}

bool isTopLevel(HWND window) {
    return GetAncestor(window, GA_PARENT) == GetDesktopWindow();
}

// For a top-level window its own style tells (its parent, the desktop, is always
// shown); one call where IsWindowVisible, under Wine, makes two.
bool isShownTopLevel(HWND window) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool isUnownedVisible(HWND window) {
    return isShownTopLevel(window) && GetWindow(window, GW_OWNER) == nullptr;
}

std::wstring imagePathOf(HANDLE process) {
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) return {};
    return std::wstring(buffer.data(), size);
}

BOOL CALLBACK collectCounted(HWND window, LPARAM lp) {
    if (isUnownedVisible(window)) {
        if (DWORD pid = processOf(window)) (*reinterpret_cast<std::map<HWND, DWORD>*>(lp))[window] = pid;
    }
    return TRUE;
}

}  // namespace

struct WindowWatch::Process {
    // What the exit wait posts; it lives as long as the wait.
    struct ExitNote {
        HWND window = nullptr;
        DWORD pid = 0;
    };
    OwnedHandle handle;
    bool canWait = false;  // opened with SYNCHRONIZE
    std::wstring image;
    std::wstring imageKey;
    bool watched = false;  // its image is one of the watched programs
    ExitNote note;
    OwnedWait exitWait;  // last: the wait ends before the note and the handle go
};

WindowWatch::WindowWatch() = default;

WindowWatch::~WindowWatch() {
    liveWatches.erase(std::remove(liveWatches.begin(), liveWatches.end(), this), liveWatches.end());
    objectHook_.reset();
    foregroundHook_.reset();
    locationHook_.reset();
    processes_.clear();
    if (hwnd) DestroyWindow(hwnd);
}

bool WindowWatch::start(HINSTANCE instance, Callbacks handlers) {
    if (hwnd) return true;
    WindowClassInfo info;
    info.name = kWindowWatchWindowClass;
    info.style = 0;
    if (!WindowRoute<WindowWatch>::registerClass(instance, info)) return false;
    if (!WindowRoute<WindowWatch>::create(*this, instance, 0, kWindowWatchWindowClass, L"", 0, 0, 0, 0, 0,
                                          HWND_MESSAGE))
        return false;
    callbacks_ = std::move(handlers);
    liveWatches.push_back(this);
    return true;
}

void WindowWatch::watchPrograms(const std::vector<std::wstring>& list) {
    std::vector<std::wstring> unique;
    std::set<std::wstring> keys;
    for (const std::wstring& program : list) {
        if (!program.empty() && keys.insert(pathKey(program)).second) unique.push_back(program);
    }
    programKeys_ = std::move(keys);
    programs_ = std::move(unique);
    updateHooks();
    if (!programs_.empty()) {
        rescan();
        return;
    }
    processes_.clear();
    counted_.clear();
    created_.clear();
    const bool changed = !running_.empty();
    running_.clear();
    updateCheck();
    if (changed && callbacks_.programsChanged) callbacks_.programsChanged();
}

void WindowWatch::watchForeground(bool on) {
    foregroundWatched_ = on;
    updateHooks();
    updateCheck();
}

bool WindowWatch::isRunning(const std::wstring& program) const {
    return running_.contains(pathKey(program));
}

LRESULT WindowWatch::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_WATCH_RESCAN:
            rescanPosted_ = false;
            rescan();
            return 0;
        case WM_WATCH_PROCESS_EXIT: {
            auto it = processes_.find(static_cast<DWORD>(wp));
            if (it != processes_.end()) it->second->exitWait.reset();
            rescan();
            return 0;
        }
        case WM_TIMER:
            if (wp == TIMER_CHECK) onCheck();
            if (wp == TIMER_FOLLOW_UP) onFollowUp();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void CALLBACK WindowWatch::winEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                        DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == nullptr) return;
    for (WindowWatch* watch : liveWatches) {
        if (hook == watch->objectHook_.get() || hook == watch->foregroundHook_.get() ||
            hook == watch->locationHook_.get()) {
            watch->onWinEvent(hook, event, window);
            return;
        }
    }
}

void CALLBACK WindowWatch::processExited(void* context, BOOLEAN) {
    // A thread-pool thread: it only tells the interface thread.
    const auto* note = static_cast<const Process::ExitNote*>(context);
    PostMessageW(note->window, WM_WATCH_PROCESS_EXIT, note->pid, 0);
}

void WindowWatch::onWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window) {
    switch (event) {
        case EVENT_SYSTEM_FOREGROUND: {
            if (ofOtherProcess(window)) seen_.foreground = true;
            followForegroundProcess(window);
            if (callbacks_.foregroundChanged) callbacks_.foregroundChanged();
            break;
        }
        case EVENT_OBJECT_LOCATIONCHANGE:
            if (hook == locationHook_.get() && window == GetForegroundWindow() && callbacks_.foregroundChanged)
                callbacks_.foregroundChanged();
            return;
        case EVENT_OBJECT_CREATE:
            // Other processes only (the hook skips ours).
            if (!isTopLevel(window)) return;
            if (isUnownedVisible(window)) {
                postRescan();
            } else if (const DWORD pid = processOf(window); !seen_.shows && mayStartRunning(pid)) {
                created_[window] = CreatedWindow{pid, GetTickCount()};
                followUpStep_ = 0;
                SetTimer(hwnd, TIMER_FOLLOW_UP, kFollowUpDelays[0], nullptr);
            }
            break;
        case EVENT_OBJECT_SHOW:
            if (!seen_.shows && ofOtherProcess(window)) {
                seen_.shows = true;
                created_.clear();
            }
            if (isTopLevel(window) && isUnownedVisible(window) && !counted_.contains(window)) postRescan();
            break;
        case EVENT_OBJECT_HIDE:
        case EVENT_OBJECT_DESTROY:
            // A destroyed window no longer tells its owner; hiding ones do.
            if (event == EVENT_OBJECT_HIDE && ofOtherProcess(window)) seen_.hides = true;
            created_.erase(window);
            if (counted_.contains(window)) postRescan();
            break;
        default:
            return;
    }
    updateCheck();
}

void WindowWatch::updateHooks() {
    if (programs_.empty()) {
        objectHook_.reset();
    } else if (!objectHook_) {
        objectHook_.reset(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE, nullptr, &winEventProc, 0, 0,
                                          WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
        if (!objectHook_) noteLastError(L"hook the window events");
    }
    if (!foregroundWatched_) {
        foregroundHook_.reset();
        locationHook_.reset();
        locationProcess_ = 0;
    } else if (!foregroundHook_) {
        // Our own windows count too: one of them in front ends a full-screen spell.
        foregroundHook_.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &winEventProc,
                                              0, 0, WINEVENT_OUTOFCONTEXT));
        if (!foregroundHook_) noteLastError(L"hook the foreground event");
        followForegroundProcess(GetForegroundWindow());
    }
}

void WindowWatch::followForegroundProcess(HWND foreground) {
    // Moves and sizes of every window would wake the dock at each mouse move;
    // only the foreground process's can change a full-screen state.
    const DWORD pid = foreground ? processOf(foreground) : 0;
    if (pid == locationProcess_ && (pid == 0 || locationHook_)) return;
    locationHook_.reset();
    locationProcess_ = 0;
    if (pid == 0 || pid == GetCurrentProcessId()) return;
    locationHook_.reset(SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                                        &winEventProc, pid, 0, WINEVENT_OUTOFCONTEXT));
    if (locationHook_) locationProcess_ = pid;
}

void WindowWatch::postRescan() {
    // Events come in bursts: one scan for all of them.
    if (!rescanPosted_ && hwnd) rescanPosted_ = PostMessageW(hwnd, WM_WATCH_RESCAN, 0, 0) != 0;
}

void WindowWatch::rescan() {
    std::map<HWND, DWORD> visible;
    if (!programs_.empty()) EnumWindows(&collectCounted, reinterpret_cast<LPARAM>(&visible));

    // Processes that own no counted window any more, or have ended, go; each kept
    // handle also keeps its process id from being reused under the cached image.
    std::set<DWORD> owners;
    for (const auto& [window, pid] : visible) owners.insert(pid);
    std::set<DWORD> ended;
    for (auto it = processes_.begin(); it != processes_.end();) {
        const Process& p = *it->second;
        const bool gone = p.handle && WaitForSingleObject(p.handle.get(), 0) == WAIT_OBJECT_0;
        if (gone) ended.insert(it->first);
        if (gone || !owners.contains(it->first)) {
            it = processes_.erase(it);
        } else {
            ++it;
        }
    }

    std::vector<ProgramWindow> windows;
    counted_.clear();
    for (const auto& [window, pid] : visible) {
        if (ended.contains(pid)) continue;
        std::unique_ptr<Process>& p = processes_[pid];
        if (!p) {
            p = std::make_unique<Process>();
            HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
            p->canWait = handle != nullptr;
            // Some processes refuse SYNCHRONIZE; their windows' destruction still tells.
            if (!handle) handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            p->handle.reset(handle);
            if (handle) p->image = imagePathOf(handle);
            p->imageKey = pathKey(p->image);
            p->note = Process::ExitNote{hwnd, pid};
        }
        counted_[window] = pid;
        created_.erase(window);
        windows.push_back(ProgramWindow{true, false, p->image});
    }

    for (auto& [pid, p] : processes_) {
        p->watched = !p->image.empty() && programKeys_.contains(p->imageKey);
        if (!p->watched) {
            p->exitWait.reset();
        } else if (!p->exitWait && p->canWait) {
            HANDLE wait = nullptr;
            if (RegisterWaitForSingleObject(&wait, p->handle.get(), &processExited, &p->note, INFINITE,
                                            WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD)) {
                p->exitWait.reset(wait);
            } else {
                noteLastError(L"wait for the end of " + p->image);
            }
        }
    }

    const std::vector<uint8_t> flags = runningFlags(programs_, windows);
    std::set<std::wstring> nowRunning;
    for (size_t i = 0; i < programs_.size(); ++i) {
        if (flags[i]) nowRunning.insert(pathKey(programs_[i]));
    }
    const bool changed = nowRunning != running_;
    running_ = std::move(nowRunning);
    updateCheck();
    if (changed && callbacks_.programsChanged) callbacks_.programsChanged();
}

bool WindowWatch::programsNeedCheck() const {
    if (programs_.empty()) return false;
    // Without hide and destroy events a running program's window may go unnoticed;
    // without show events a new window may appear unnoticed.
    return (!seen_.hides && !running_.empty()) || (!seen_.shows && !created_.empty());
}

bool WindowWatch::foregroundNeedsCheck() const {
    return foregroundWatched_ && !seen_.foreground;
}

void WindowWatch::updateCheck() {
    if (!hwnd) return;
    if (!programsNeedCheck() && !foregroundNeedsCheck()) {
        if (checkTimerSet_) KillTimer(hwnd, TIMER_CHECK);
        checkTimerSet_ = false;
        return;
    }
    if (!checkTimerSet_) checkTimerSet_ = SetTimer(hwnd, TIMER_CHECK, kCheckInterval, nullptr) != 0;
}

void WindowWatch::onCheck() {
    // Only what no event reports is looked at, with as few calls as will tell.
    if (programsNeedCheck()) {
        bool stale = createdWindowShown();
        if (!seen_.hides) {
            for (const auto& [window, pid] : counted_) {
                auto p = processes_.find(pid);
                if (p != processes_.end() && p->second->watched && !isShownTopLevel(window)) stale = true;
            }
        }
        if (stale) rescan();
    }
    if (foregroundNeedsCheck()) {
        // Stands in for the foreground and location events: the window in front,
        // its place and its style (shown, minimised, framed) as they were last time.
        const ForegroundLook now = lookAtForeground();
        if (!sameLook(now, lastForeground_)) {
            lastForeground_ = now;
            if (callbacks_.foregroundChanged) callbacks_.foregroundChanged();
            // The callback looks for itself: what changed meanwhile it may have seen
            // while the look above did not, so the next check looks again.
            if (!sameLook(lookAtForeground(), now)) lastForeground_ = ForegroundLook{};
        }
    }
    updateCheck();
}

WindowWatch::ForegroundLook WindowWatch::lookAtForeground() {
    ForegroundLook look;
    look.known = true;
    look.window = GetForegroundWindow();
    if (look.window) {
        GetWindowRect(look.window, &look.rect);
        look.style = GetWindowLongPtrW(look.window, GWL_STYLE);
    }
    return look;
}

bool WindowWatch::sameLook(const ForegroundLook& a, const ForegroundLook& b) {
    return a.known && b.known && a.window == b.window && EqualRect(&a.rect, &b.rect) && a.style == b.style;
}

bool WindowWatch::mayStartRunning(DWORD pid) const {
    // A process that owns a counted window already runs (its dot is there) or is not
    // watched; for the others one look at the image, the id being fresh from the event.
    if (pid == 0 || processes_.contains(pid)) return false;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    const std::wstring image = imagePathOf(process.get());
    return !image.empty() && programKeys_.contains(pathKey(image));
}

bool WindowWatch::createdWindowShown() {
    bool shown = false;
    const DWORD now = GetTickCount();
    for (auto it = created_.begin(); it != created_.end();) {
        // Gone (a destroyed window shows no style), too old, or its program runs by now.
        const bool counting = processes_.contains(it->second.pid);
        if (now - it->second.tick > kCreatedWindowWatch || counting) {
            it = created_.erase(it);
            continue;
        }
        if (isUnownedVisible(it->first)) shown = true;
        ++it;
    }
    return shown;
}

void WindowWatch::onFollowUp() {
    KillTimer(hwnd, TIMER_FOLLOW_UP);
    if (createdWindowShown()) rescan();
    if (++followUpStep_ < std::size(kFollowUpDelays) && !created_.empty())
        SetTimer(hwnd, TIMER_FOLLOW_UP, kFollowUpDelays[followUpStep_], nullptr);
}
