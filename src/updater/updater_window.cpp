#include "updater/updater_window.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {
constexpr wchar_t kClassName[] = L"TavloUpdaterWindow";
constexpr wchar_t kTitle[] = L"Tavlo 更新程序";

// The controls do not exist before createControls or after destroy, and an event applied on the
// interface thread then still updates the fields.
void setText(HWND control, const std::wstring& text) {
    if (control) SetWindowTextW(control, text.c_str());
}

void setFont(HWND control, HFONT font) {
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
}  // namespace

std::wstring stateText(UpdaterState state, bool forceUpdate, const std::wstring& errorText) {
    switch (state) {
        case UpdaterState::Checking:
            return L"正在检查更新...";
        case UpdaterState::UpToDate:
            return L"当前已是最新版本";
        case UpdaterState::UpdateAvailable:
            return std::wstring(L"发现新版本，点击【开始自动更新】进行更新") + (forceUpdate ? L" (必须更新)" : L"");
        case UpdaterState::Downloading:
            return L"正在下载更新...";
        case UpdaterState::Extracting:
            return L"正在解压更新包...";
        case UpdaterState::Installing:
            return L"正在安装更新...";
        case UpdaterState::Done:
            return L"更新完成！即将重启应用程序...";
        case UpdaterState::Failed:
            return L"更新失败：" + errorText;
        case UpdaterState::RollingBack:
            return L"正在回滚更改...";
    }
    return {};
}

std::wstring latestVersionText(const UpdateManifest& manifest) {
    std::wstring text = L"最新版本：" + manifest.version;
    if (!manifest.releaseDate.empty()) text += L"  (" + manifest.releaseDate + L")";
    return text;
}

std::wstring changelogText(const std::vector<std::wstring>& lines) {
    constexpr size_t kFrame = 4;  // the bullet, its space and the line break
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        if (i == kMaxChangelogLines) return text + kChangelogCutMarker + L"\r\n";
        if (text.size() + kFrame + line.size() > kMaxChangelogChars) {
            // As much of the line as fits, never half of a surrogate pair.
            size_t room = text.size() + kFrame < kMaxChangelogChars ? kMaxChangelogChars - text.size() - kFrame : 0;
            if (room > 0 && IS_HIGH_SURROGATE(line[room - 1])) --room;
            if (room > 0) text += L"\u2022 " + line.substr(0, room) + L"\r\n";
            return text + kChangelogCutMarker + L"\r\n";
        }
        text += L"\u2022 " + line + L"\r\n";
    }
    return text;
}

bool UpdaterWindow::create(HINSTANCE newInstance, UpdaterMode newMode) {
    instance = newInstance;
    mode = newMode;
    // post compares against this id, so create has to run on the thread that runs the message
    // loop.
    interfaceThread_ = GetCurrentThreadId();
    {
        ScreenDc screen;
        dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    }
    createFonts();

    WindowClassInfo windowClass;
    windowClass.name = kClassName;
    windowClass.background = GetSysColorBrush(COLOR_WINDOW);
    windowClass.icon = windowClass.smallIcon = LoadIconW(nullptr, IDI_APPLICATION);
    if (!WindowRoute<UpdaterWindow>::registerClass(instance, windowClass)) return false;

    int width = scale(500);
    int height = scale(400);
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    WindowRoute<UpdaterWindow>::create(*this, instance, 0, kClassName, kTitle,
                                       WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height,
                                       nullptr);
    if (!hwnd) return false;
    createControls();
    refresh();
    // Opened last: before this, post drops whatever other threads report.
    eventTarget_ = hwnd;
    return true;
}

void UpdaterWindow::destroy() {
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        eventTarget_ = nullptr;
        events_.clear();
    }
    if (hwnd) {
        HWND window = hwnd;
        hwnd = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    currentVersionLabel = latestVersionLabel = statusLabel = changelogBox = progressBar = startButton = websiteButton =
        nullptr;
    shownChangelog_.clear();
    normalFont.reset();
    boldFont.reset();
}

void UpdaterWindow::createFonts() {
    normalFont.reset();
    boldFont.reset();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Without the metrics both fonts stay empty, setFont skips them and the controls keep the
    // system font.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = -scale(12);
    normalFont.reset(CreateFontIndirectW(&font));
    font.lfWeight = FW_BOLD;
    boldFont.reset(CreateFontIndirectW(&font));
}

void UpdaterWindow::createControls() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int clientWidth = client.right - client.left;
    const int m = scale(16);
    const int w = clientWidth - 2 * m;
    auto make = [&](int id, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int left, int top,
                    int width, int height, HFONT font) {
        HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
                                       hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        setFont(control, font);
        return control;
    };

    // Tops before scaling: 16, 40 and 68 for the labels, 96 for the heading, 116 for the
    // changelog, 272 for the bar and 300 for the buttons, which end at 332.
    int top = m;
    currentVersionLabel =
        make(IDC_CURRENT_VERSION, L"STATIC", L"当前版本：", 0, 0, m, top, w, scale(20), normalFont.get());
    top = m + scale(24);
    latestVersionLabel = make(IDC_LATEST_VERSION, L"STATIC", L"最新版本：", 0, 0, m, top, w, scale(20), boldFont.get());
    top += scale(28);
    statusLabel = make(IDC_STATUS, L"STATIC", L"正在检查更新...", 0, 0, m, top, w, scale(20), normalFont.get());
    top += scale(28);
    make(0, L"STATIC", L"更新日志：", 0, 0, m, top, w, scale(16), normalFont.get());
    top += scale(20);
    changelogBox = make(IDC_CHANGELOG, L"EDIT", L"", WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                        WS_EX_CLIENTEDGE, m, top, w, scale(140), normalFont.get());
    top += scale(140) + scale(16);
    progressBar = make(IDC_PROGRESS, PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 0, m, top, w, scale(20), nullptr);
    SendMessageW(progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    top += scale(28);
    const int buttonWidth = scale(110);
    const int gap = scale(16);
    // Centres the pair: with a client width of 484, buttons 110 wide and a gap of 16, b is 124 and
    // the second button starts at 250.
    const int b = (clientWidth - 2 * buttonWidth - gap) / 2;
    startButton = make(IDC_START_UPDATE, L"BUTTON", L"开始自动更新", BS_PUSHBUTTON, 0, b, top, buttonWidth, scale(32),
                       normalFont.get());
    websiteButton = make(IDC_WEBSITE, L"BUTTON", L"官网", BS_PUSHBUTTON, 0, b + buttonWidth + gap, top, buttonWidth,
                         scale(32), normalFont.get());
}

void UpdaterWindow::refresh() {
    setText(currentVersionLabel, L"当前版本：" + currentVersionText);
    setText(latestVersionLabel, latestVersionText(manifest));
    setText(statusLabel, detailText.empty() ? stateText(state, manifest.forceUpdate, errorText) : detailText);
    std::wstring changelog = changelogText(manifest.changelog);
    if (changelogBox && changelog != shownChangelog_) {
        setText(changelogBox, changelog);
        shownChangelog_ = std::move(changelog);
    }
    if (progressBar) SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(progress), 0);
    if (startButton) EnableWindow(startButton, state == UpdaterState::UpdateAvailable);
}

void UpdaterWindow::setCurrentVersion(const AppVersion& version) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::CurrentVersion;
    event.version = version;
    post(std::move(event));
}

void UpdaterWindow::setManifest(const UpdateManifest& newManifest) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::Manifest;
    event.manifest = newManifest;
    post(std::move(event));
}

void UpdaterWindow::setState(UpdaterState newState, const std::wstring& detail) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::State;
    event.state = newState;
    event.text = detail;
    post(std::move(event));
}

void UpdaterWindow::setError(const std::wstring& text) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::Error;
    event.text = text;
    post(std::move(event));
}

void UpdaterWindow::setProgress(int percent, const std::wstring& text) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::Progress;
    event.percent = percent;
    event.text = text;
    post(std::move(event));
}

void UpdaterWindow::setStartUpdateHandler(std::function<void()> handler) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::StartHandler;
    event.handler = std::move(handler);
    post(std::move(event));
}

void UpdaterWindow::enableStartButton(bool enabled) {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::EnableStart;
    event.enabled = enabled;
    post(std::move(event));
}

void UpdaterWindow::show() {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::Show;
    post(std::move(event));
}

void UpdaterWindow::close() {
    UpdaterEvent event;
    event.kind = UpdaterEvent::Kind::Close;
    post(std::move(event));
}

void UpdaterWindow::post(UpdaterEvent event) {
    // Sees each event on the caller's thread before it is applied, and also those dropped below.
    if (watcher) watcher(event);
    // Applied directly, an event from this thread can overtake queued ones from workers.
    if (GetCurrentThreadId() == interfaceThread_) {
        apply(event);
        return;
    }
    // Held across PostMessageW as well, so destroy cannot retire the window between the check and
    // the wake-up.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    HWND target = eventTarget_.load();
    // A window that is gone takes no more news (a detached worker may outlive it).
    if (!target) return;
    events_.push_back(std::move(event));
    // One wake-up per event; each drains what is waiting, so one that finds nothing is harmless.
    PostMessageW(target, WM_UPDATER_EVENTS, 0, 0);
}

void UpdaterWindow::applyWaitingEvents() {
    std::deque<UpdaterEvent> waiting;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        // Taking the whole queue lets the events be applied in order without the lock, so workers
        // can go on posting while the controls redraw.
        waiting.swap(events_);
    }
    for (const auto& event : waiting) apply(event);
}

void UpdaterWindow::apply(const UpdaterEvent& event) {
    using Kind = UpdaterEvent::Kind;
    switch (event.kind) {
        case Kind::CurrentVersion:
            currentVersionText = event.version.text;
            currentVersionCode = event.version.code;
            refresh();
            break;
        case Kind::Manifest:
            manifest = event.manifest;
            refresh();
            break;
        case Kind::State:
            state = event.state;
            // An empty detail brings back the state's standard text; the update run reports
            // RollingBack and Done that way.
            detailText = event.text;
            refresh();
            break;
        case Kind::Error:
            errorText = event.text;
            state = UpdaterState::Failed;
            // refresh prefers detailText, so a leftover progress text would hide the error.
            detailText.clear();
            refresh();
            break;
        case Kind::Progress:
            progress = event.percent;
            // Only the bar and the status line change here; a full refresh would rewrite the
            // changelog box at each step.
            if (progressBar) SendMessageW(progressBar, PBM_SETPOS, static_cast<WPARAM>(event.percent), 0);
            if (!event.text.empty()) {
                // Kept so that the next refresh shows it too; an empty text moves the bar alone.
                detailText = event.text;
                setText(statusLabel, event.text);
            }
            break;
        case Kind::StartHandler:
            onStartUpdate = event.handler;
            break;
        case Kind::EnableStart:
            if (startButton) EnableWindow(startButton, event.enabled);
            break;
        case Kind::Show:
            if (hwnd) {
                ShowWindow(hwnd, SW_SHOWNORMAL);
                UpdateWindow(hwnd);
            }
            break;
        case Kind::Close:
            // Posted, not handled here, so the rest of the drained events are applied first and
            // onClose then judges the state they leave.
            if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
    }
}

LRESULT UpdaterWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            onClose();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wp) == IDC_WEBSITE) {
                ShellExecuteW(nullptr, L"open", websiteUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
                return 0;
            }
            if (LOWORD(wp) == IDC_START_UPDATE) {
                if (onStartUpdate) onStartUpdate();
                return 0;
            }
            break;
        case WM_UPDATER_EVENTS:
            applyWaitingEvents();
            return 0;
        // Read-only edit controls send this too, so the changelog box gets the same background as
        // the labels.
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void UpdaterWindow::onClose() {
    // A forced update cannot be put off while it waits to be started, but in other states, Failed
    // among them, the window can be closed.
    if (manifest.forceUpdate && state == UpdaterState::UpdateAvailable) return;
    if (state == UpdaterState::Downloading || state == UpdaterState::Extracting || state == UpdaterState::Installing) {
        // The box runs its own message loop, so events go on being applied and the update may
        // reach another state before the answer comes.
        if (MessageBoxW(hwnd, L"确定要取消更新吗？", L"取消更新", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    }
    // Ends only the message loop; the window itself is left for destroy.
    PostQuitMessage(0);
}
