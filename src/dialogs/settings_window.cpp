/*
 * Runs the one settings window: it loads the configuration, shows it in controls and writes the
 * person's changes back. openSettingsWindow() resets the shared state, builds the controls and
 * records in untouched what they give before an edit. save() reads the controls into config,
 * updates the startup registration, then merges the changes into a fresh read of the file and
 * stores it. Closing the window without saving leaves the file alone. The hotkey field has its own
 * window procedure, which turns key presses into the captured hotkey that the dependent check
 * boxes and save() use.
 */
#include "dialogs/settings_window.h"

#include <commdlg.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "common/owned.h"
#include "config/config_file.h"
#include "config/settings_fields.h"
#include "dialogs/settings_rules.h"
#include "ui/accessibility.h"
#include "ui/dialog_loop.h"

namespace {

constexpr int kSaveId = 1;
constexpr int kBackgroundSwatchId = 100;
constexpr int kBorderSwatchId = 101;
// Tall enough for the third row of the behaviour section (28 more than its first two rows need).
constexpr int kWindowHeight = 578;

using D = DockSettings;
using S = DockStyle;

// Kept outside the dialog state, so colours the person defines last for the life of the process
// although a new window resets the state. ChooseColorW writes into this array.
std::array<COLORREF, 16> customColors = {
    RGB(255, 255, 255), RGB(255, 255, 0),   RGB(255, 0, 255),   RGB(0, 255, 255),
    RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(0, 0, 255),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 128), RGB(255, 128, 255), RGB(128, 255, 255),
    RGB(255, 128, 128), RGB(128, 255, 128), RGB(128, 128, 255), RGB(0, 0, 0),
};

// A control that shows one setting of the table and gives it back when saving.
struct SettingControl {
    HWND control = nullptr;
    // Member pointer of the setting, used both to find its table row and to reach its value in a
    // config.
    SettingMember member;
};

// The sizes, in a grid of two columns.
struct GridEntry {
    const wchar_t* label;
    SettingMember member;
};
constexpr GridEntry kSizeEntries[] = {
    {L"高度", &D::height},
    {L"底部边距", &D::bottomMargin},
    {L"图标间距", &D::iconGap},
    {L"图标大小", &D::iconSize},
};

// The behaviour, in a grid of two columns: check boxes for switches, number fields for numbers.
struct BehaviourEntry {
    const wchar_t* label;
    SettingMember member;
    int height;
};
constexpr BehaviourEntry kBehaviourEntries[] = {
    {L"始终置顶", &D::alwaysOnTop, 24},
    {L"开机自启", &D::launchAtStartup, 20},
    {L"显示名称提示", &D::showTooltip, 20},
    {L"提示透明度", &D::tooltipOpacity, 22},
    {L"显示运行指示", &D::showRunningIndicator, 20},
    {L"全屏时隐藏", &D::hideForFullScreen, 20},
};

// Settings shown in number fields: integers, and floats shown as integers.
template <typename T>
constexpr bool isNumber = std::is_same_v<std::decay_t<T>, int32_t> || std::is_same_v<std::decay_t<T>, float>;

bool isChecked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int32_t heldModifiers() {
    // The high bit is set while a key is down. GetKeyState reports the state as of the message
    // being handled, so it fits the key press that asked for it. The bits set below must match
    // Hotkey::modifiers: Ctrl with Alt gives 3.
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    int32_t modifiers = 0;
    if (down(VK_MENU)) modifiers |= 1;
    if (down(VK_CONTROL)) modifiers |= 2;
    if (down(VK_SHIFT)) modifiers |= 4;
    if (down(VK_LWIN) || down(VK_RWIN)) modifiers |= 8;
    return modifiers;
}

HWND createStaticLabel(HWND parent, int x, int y, int width, int height, const wchar_t* text) {
    HWND label = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    setBodyFont(label);
    return label;
}

// State of the settings window. config is the working copy that the controls are filled from and
// read into. The swatch colours and the captured hotkey live apart from it, since no control holds
// them as values, until takeControls() copies them in.
struct SettingsDialogState {
    HWND hwnd = nullptr;
    std::wstring configPath;
    std::wstring runKeyPath;
    std::function<void()> saved;
    DockConfig config;
    DockConfig untouched;  // what the window gives before the person touched anything
    COLORREF backgroundSwatch = 0;
    COLORREF borderSwatch = 0;
    int32_t capturedMod = 0;
    int32_t capturedKey = 0;
    std::array<RECT, 4> frames{};

    std::vector<SettingControl> numberFields;  // every number field but the background's opacity
    std::vector<SettingControl> checkBoxes;    // every check box but the two that follow the hotkey
    HWND opacityField = nullptr;
    HWND autoHideBox = nullptr;
    HWND followCursorBox = nullptr;
    HWND hotkeyField = nullptr;
    WNDPROC hotkeyFieldDefault = nullptr;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void createControls();
    int createSizes(int top);
    int createBehaviour(int top);
    int createLook(int top);
    int createHotkey(int top);
    void addNumberField(int x, int y, int labelWidth, int editWidth, const wchar_t* label, SettingMember member);
    void addCheckBox(int x, int y, int width, int height, const wchar_t* label, SettingMember member);
    HWND createSwatch(int x, int y, int id);
    void paint();
    void drawItem(const DRAWITEMSTRUCT& item);
    void chooseColor(int id);
    Hotkey captured() const { return Hotkey{capturedMod, capturedKey}; }
    void showHotkey();
    void updateDependentBoxes();
    LRESULT hotkeyFieldMessage(UINT msg, WPARAM wp, LPARAM lp);
    void takeControls();
    void save();
};

// One window at a time: the state is the module's.
SettingsDialogState settings;

LRESULT CALLBACK hotkeyFieldProc(HWND field, UINT msg, WPARAM wp, LPARAM lp) {
    // hotkeyFieldDefault is known only after SetWindowLongPtrW returns, so a message that arrives
    // during the swap takes the default path here.
    if (field != settings.hotkeyField || !settings.hotkeyFieldDefault) return DefWindowProcW(field, msg, wp, lp);
    return settings.hotkeyFieldMessage(msg, wp, lp);
}

void SettingsDialogState::addNumberField(int x, int y, int labelWidth, int editWidth, const wchar_t* label,
                                         SettingMember member) {
    std::wstring text;
    // The visitor has to compile for each type a setting can have; if constexpr leaves out those
    // without number text, for which text stays empty.
    visitSetting(*settingField(member), config, [&](const auto& value) {
        if constexpr (isNumber<decltype(value)>) text = numberFieldText(value);
    });
    numberFields.push_back({createLabeledNumberEdit(hwnd, x, y, labelWidth, editWidth, label, text).edit, member});
}

void SettingsDialogState::addCheckBox(int x, int y, int width, int height, const wchar_t* label, SettingMember member) {
    // std::get throws if the member is not a bool one; createBehaviour() checks that before
    // calling.
    const bool checked = config.dock.*std::get<bool D::*>(member);
    checkBoxes.push_back({createCheckBox(hwnd, x, y, width, height, label, checked), member});
}

int SettingsDialogState::createSizes(int top) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int a = uiScale(14), c = uiScale(10), x0 = a + c;
    // At scale 1 and a client width of 420 a column is (420 - 28 - 20 - 18) / 2 = 177 wide, so the
    // columns start at 24 and 219.
    const int columnWidth = (client.right - 2 * a - 2 * c - uiScale(18)) / 2;
    int rows = 0;
    for (size_t i = 0; i < std::size(kSizeEntries); ++i) {
        const int x = x0 + static_cast<int>(i % 2) * (columnWidth + uiScale(18));
        const int y = top + c + static_cast<int>(i / 2) * uiScale(26);
        addNumberField(x, y, uiScale(90), uiScale(70), kSizeEntries[i].label, kSizeEntries[i].member);
        rows = static_cast<int>(i / 2) + 1;
    }
    return top + c + rows * uiScale(26) + c;
}

int SettingsDialogState::createBehaviour(int top) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int a = uiScale(14);
    const int half = (client.right - 2 * a - 2 * uiScale(10) - uiScale(16)) / 2;
    int bottom = top;
    for (size_t i = 0; i < std::size(kBehaviourEntries); ++i) {
        const BehaviourEntry& entry = kBehaviourEntries[i];
        const int x = a + uiScale(10) + (i % 2 ? uiScale(16) + half : 0);
        const int y = top + uiScale(10) + static_cast<int>(i / 2) * (uiScale(8) + uiScale(20));
        if (std::holds_alternative<bool D::*>(entry.member)) {
            addCheckBox(x, y, half, uiScale(entry.height), entry.label, entry.member);
        } else {
            addNumberField(x, y, uiScale(70), uiScale(50), entry.label, entry.member);
        }
        // Overwritten by each entry, so the last row decides. Six entries make three rows 28
        // apart, and at scale 1 the section ends at top + 10 + 56 + 20 + 10 = top + 96.
        bottom = y + uiScale(20) + uiScale(10);
    }
    return bottom;
}

HWND SettingsDialogState::createSwatch(int x, int y, int id) {
    // A tab stop, so the keyboard reaches the colour dialog too (Space or Enter opens it).
    return CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y, uiScale(60),
                           uiScale(22), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

int SettingsDialogState::createLook(int top) {
    const int x0 = uiScale(14) + uiScale(10);
    auto row = [&](int k) { return top + uiScale(10) + k * uiScale(26); };
    const int label = uiScale(90), field = uiScale(70);
    createStaticLabel(hwnd, x0, row(0), label, uiScale(22), L"背景色");
    nameForReaders(createSwatch(x0 + label + uiScale(2), row(0), kBackgroundSwatchId), L"背景色");
    // The opacity is a percentage in the field but a fraction in the colour, so this field stays
    // out of numberFields, whose values are stored without such a conversion.
    opacityField = createLabeledNumberEdit(hwnd, x0, row(1), label, field, L"透明度",
                                           numberFieldText(alphaPercent(config.style.backgroundColor.a)))
                       .edit;
    addNumberField(x0, row(2), label, field, L"边框宽度", &S::borderWidth);
    createStaticLabel(hwnd, x0, row(3), label, uiScale(22), L"边框颜色");
    nameForReaders(createSwatch(x0 + label + uiScale(2), row(3), kBorderSwatchId), L"边框颜色");
    addNumberField(x0, row(4), label, field, L"Dock圆角", &S::cornerRadius);
    addNumberField(x0, row(5), label, field, L"组列表项圆角", &S::groupItemCornerRadius);
    addNumberField(x0, row(6), label, field, L"离开透明度", &S::inactiveOpacity);
    return row(6) + uiScale(22) + uiScale(10);
}

int SettingsDialogState::createHotkey(int top) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int x0 = uiScale(14) + uiScale(10);
    const int y4 = top + uiScale(10);
    const int y5 = y4 + uiScale(22) + uiScale(10);
    const int boxWidth = (client.right - 2 * x0 - uiScale(12)) / 2;
    createStaticLabel(hwnd, x0, y4, uiScale(90), uiScale(22), L"呼出/隐藏热键");
    hotkeyField =
        CreateWindowExW(0, L"EDIT", hotkeyText(captured()).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_CENTER, x0 + uiScale(90) + uiScale(2), y4,
                        uiScale(180), uiScale(22), hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    setBodyFont(hotkeyField);
    nameForReaders(hotkeyField, L"呼出/隐藏热键");  // its text, the hotkey, is its value
    if (hotkeyField) {
        // Replaces the field's window procedure so that hotkeyFieldMessage() sees its messages
        // first; the returned procedure handles the rest.
        hotkeyFieldDefault = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hotkeyField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hotkeyFieldProc)));
    }
    autoHideBox =
        createCheckBox(hwnd, x0, y5, boxWidth, uiScale(24), L"鼠标离开时自动隐藏", config.dock.mouseLeaveAutoHide);
    followCursorBox = createCheckBox(hwnd, x0 + boxWidth + uiScale(12), y5, boxWidth, uiScale(24), L"呼出时跟随鼠标",
                                     config.dock.hotkeyShowAtCursor);
    updateDependentBoxes();
    return y5 + uiScale(24) + uiScale(10);
}

void SettingsDialogState::createControls() {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int a = uiScale(14), gap = uiScale(10);
    int top = a;
    // Section builders from top to bottom. Each takes its top edge and returns its bottom edge.
    // There must be as many as frames has entries, since the loop below indexes both.
    int (SettingsDialogState::*const sections[])(int) = {
        &SettingsDialogState::createSizes,
        &SettingsDialogState::createBehaviour,
        &SettingsDialogState::createLook,
        &SettingsDialogState::createHotkey,
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const int bottom = (this->*sections[i])(top);
        frames[i] = RECT{a, top, client.right - a, bottom};
        top = bottom + gap;
    }
    // Below the last frame, or higher if the client area is too short, which keeps the button and
    // its margin inside it.
    const int buttonTop = std::min<int>(top, client.bottom - uiScale(30) - uiScale(14));
    createFlatButton(hwnd, (client.right - uiScale(140)) / 2, buttonTop, uiScale(140), uiScale(30), L"保存并应用",
                     kSaveId);
}

void SettingsDialogState::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    FillRect(dc, &ps.rcPaint, dialogBackgroundBrush());
    {
        // The inner scope ends before EndPaint, so the selections and the pen are gone while dc is
        // still valid. The hollow brush keeps Rectangle from filling over the background.
        OwnedPen pen(CreatePen(PS_SOLID, 1, ui_colors::kLine));
        SelectedObject selectedPen(dc, pen.get());
        SelectedObject selectedBrush(dc, GetStockObject(HOLLOW_BRUSH));
        // The frames were laid out with the controls, which move when the window scrolls.
        const POINT scrolled = dialogScrollOffset(hwnd);
        for (RECT frame : frames) {
            OffsetRect(&frame, -scrolled.x, -scrolled.y);
            Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
        }
    }
    EndPaint(hwnd, &ps);
}

void SettingsDialogState::drawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlID != kBackgroundSwatchId && item.CtlID != kBorderSwatchId) {
        paintFlatButton(item);
        return;
    }
    OwnedPen pen(CreatePen(PS_SOLID, 1, ui_colors::kLine));
    OwnedBrush fill(CreateSolidBrush(item.CtlID == kBackgroundSwatchId ? backgroundSwatch : borderSwatch));
    SelectedObject selectedPen(item.hDC, pen.get());
    SelectedObject selectedBrush(item.hDC, fill.get());
    Rectangle(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        const int inset = uiScale(3);
        RECT focus{item.rcItem.left + inset, item.rcItem.top + inset, item.rcItem.right - inset,
                   item.rcItem.bottom - inset};
        DrawFocusRect(item.hDC, &focus);
    }
}

void SettingsDialogState::chooseColor(int id) {
    // A reference, so the accepted colour lands in the state directly. A cancelled dialog returns
    // before that and leaves it alone.
    COLORREF& swatch = id == kBackgroundSwatchId ? backgroundSwatch : borderSwatch;
    CHOOSECOLORW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = hwnd;
    choice.rgbResult = swatch;
    choice.lpCustColors = customColors.data();
    choice.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&choice)) return;
    swatch = choice.rgbResult;
    InvalidateRect(GetDlgItem(hwnd, id), nullptr, FALSE);
}

void SettingsDialogState::showHotkey() {
    SetWindowTextW(hotkeyField, hotkeyText(captured()).c_str());
}

void SettingsDialogState::updateDependentBoxes() {
    // Following the cursor needs auto-hide, and auto-hide needs a hotkey. Disabling a box does not
    // clear its check mark, so takeControls() applies the same conditions itself.
    const bool hotkeySet = isHotkeySet(captured());
    EnableWindow(autoHideBox, hotkeySet);
    EnableWindow(followCursorBox, hotkeySet && isChecked(autoHideBox));
}

LRESULT SettingsDialogState::hotkeyFieldMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETFOCUS:
            // Focus starts a capture: the prompt replaces the hotkey's text until a key is
            // accepted or the focus leaves, which brings the text back.
            SetWindowTextW(hotkeyField, L"请按下快捷键...");
            return 0;
        case WM_KILLFOCUS:
            showHotkey();
            updateDependentBoxes();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Key presses with Alt held come as WM_SYSKEYDOWN, and returning 0 for them keeps Alt
            // with F4 from closing the window; it is captured as {1, 115}. A modifier alone gives
            // no hotkey, so the field goes on waiting.
            if (const std::optional<Hotkey> hotkey = capturedHotkey(static_cast<uint32_t>(wp), heldModifiers())) {
                // Stored before SetFocus, because that sends WM_KILLFOCUS at once and its branch
                // shows the captured hotkey.
                capturedMod = hotkey->modifiers;
                capturedKey = hotkey->key;
                showHotkey();
                updateDependentBoxes();
                SetFocus(hwnd);  // the capture ends here
            }
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            // The characters that follow the key presses are swallowed, so that no text or menu
            // shortcut comes of them.
            return 0;
        case WM_GETDLGCODE:
            // Every key is the hotkey's, Tab, Enter and Esc included: the window's keys stay out.
            return DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTCHARS;
    }
    return CallWindowProcW(hotkeyFieldDefault, hotkeyField, msg, wp, lp);
}

// The fields' values into the working copy, limited as the table says.
void SettingsDialogState::takeControls() {
    for (const SettingControl& field : numberFields) {
        const SettingField& row = *settingField(field.member);
        // The text is parsed to an int32 first, then limited by the setting's table row, and at
        // last cast to the setting's own type, int32 or float.
        const int32_t value = limitSetting(row, parseNumberField(windowText(field.control)));
        visitSetting(row, config, [&](auto& target) {
            if constexpr (isNumber<decltype(target)>) target = static_cast<std::decay_t<decltype(target)>>(value);
        });
    }
    for (const SettingControl& box : checkBoxes) config.dock.*std::get<bool D::*>(box.member) = isChecked(box.control);

    // The border takes the background's opacity.
    const int32_t percent =
        limitSetting(*settingField(&S::backgroundColor), parseNumberField(windowText(opacityField)));
    // A field reading 75 gives 0.75. A stored 0.754 is shown as 75 too and comes back as 0.75.
    const float alpha = static_cast<float>(percent) / 100.0f;
    config.style.backgroundColor = colorFromSwatch(backgroundSwatch, alpha);
    config.style.borderColor = colorFromSwatch(borderSwatch, alpha);

    const Hotkey hotkey = storedHotkey(capturedMod, capturedKey);
    config.dock.toggleHotkeyMod = hotkey.modifiers;
    config.dock.toggleHotkeyKey = hotkey.key;
    // A box may still be checked although it is disabled, so the hotkey is asked first; without
    // one both switches are saved as off.
    const bool autoHide = isHotkeySet(hotkey) && isChecked(autoHideBox);
    config.dock.mouseLeaveAutoHide = autoHide;
    config.dock.hotkeyShowAtCursor = autoHide && isChecked(followCursorBox);
}

void SettingsDialogState::save() {
    takeControls();
    setStartupRegistration(config.dock.launchAtStartup, programPath(), runKeyPath);
    // Read back so that config holds what the Run key really has, also when the write above
    // failed.
    config.dock.launchAtStartup = isRegisteredAtStartup(runKeyPath);

    // Items, partitions, the place and settings edited by hand may have changed meanwhile:
    // what the person changed goes into a fresh read, or into the opening copy when the file
    // cannot be read. A write landing between the read and the save is read again.
    SaveResult result = SaveResult::changedMeanwhile;
    // result starts as changedMeanwhile so that the first attempt runs. Up to five are made while
    // the file is changing or busy; success or another failure ends the loop.
    for (int attempt = 0; attempt < 5 && (result == SaveResult::changedMeanwhile || result == SaveResult::busy);
         ++attempt) {
        ConfigRead fresh = readConfigFile(configPath);
        DockConfig merged = config;
        if (fresh.whole()) {
            merged = std::move(fresh.config);
            mergeEditedSettings(untouched, config, merged);
            merged.dock.launchAtStartup = config.dock.launchAtStartup;  // the Run key decides it
            // The merge can pair switches from one side with a hotkey from the other, for example
            // auto-hide turned on here while the file has lost its hotkey; settling then turns
            // both switches off.
            settleHotkeySwitches(merged.dock);
        }
        result = saveConfigOver(merged, configPath, fresh.print);
    }
    if (result != SaveResult::saved) {
        MessageBoxW(hwnd, L"保存设置失败，请检查磁盘权限。", L"错误", MB_OK | MB_ICONERROR);
        // The window stays open with its edits, so the person can try again.
        return;
    }
    // The dock has applied the file before this window goes.
    if (saved) saved();
    DestroyWindow(hwnd);
}

LRESULT SettingsDialogState::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_DRAWITEM:
            drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == kSaveId) {
                save();
            } else if (LOWORD(wp) == kBackgroundSwatchId || LOWORD(wp) == kBorderSwatchId) {
                chooseColor(LOWORD(wp));
            } else if (HIWORD(wp) == BN_CLICKED && reinterpret_cast<HWND>(lp) == autoHideBox) {
                // This box was created without an id of its own, so the click is recognised by its
                // window handle.
                updateDependentBoxes();
            }
            return 0;
        case WM_CTLCOLOREDIT: {
            LRESULT answer = 0;
            answerControlColor(msg, wp, answer);
            return answer;
        }
        case WM_CTLCOLORSTATIC: {
            // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, not
            // WM_CTLCOLOREDIT, which is why the hotkey field turns up here.
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, ui_colors::kText);
            // The read-only hotkey field reads as a field; labels and check boxes show the window behind.
            if (reinterpret_cast<HWND>(lp) == hotkeyField) {
                SetBkColor(dc, ui_colors::kField);
                return reinterpret_cast<LRESULT>(fieldBrush());
            }
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            releaseUiFonts();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

HWND openSettingsWindow(HWND owner, const std::wstring& configPath, std::function<void()> saved,
                        const std::wstring& runKeyPath) {
    // One window, one state: a second opening shows the first.
    if (settings.hwnd && IsWindow(settings.hwnd)) {
        // The arguments of this call are ignored here; the open window keeps its own path,
        // callback and edits.
        if (IsIconic(settings.hwnd)) ShowWindow(settings.hwnd, SW_RESTORE);
        SetForegroundWindow(settings.hwnd);
        return settings.hwnd;
    }
    settings = SettingsDialogState{};
    settings.configPath = configPath;
    settings.saved = std::move(saved);
    settings.runKeyPath = runKeyPath;
    settings.config = loadConfig(configPath);
    // The check box shows whether the program is registered at startup, not what the file says.
    settings.config.dock.launchAtStartup = isRegisteredAtStartup(runKeyPath);
    if (!createDialogWindow(settings, kSettingsWindowClass, L"Tavlo 设置", 420, kWindowHeight, owner,
                            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX))
        return nullptr;
    // The swatches and the captured hotkey have to be set before the two calls below:
    // createHotkey() shows the hotkey, and takeControls() reads them all.
    settings.backgroundSwatch = swatchColor(settings.config.style.backgroundColor);
    settings.borderSwatch = swatchColor(settings.config.style.borderColor);
    const Hotkey hotkey = storedHotkey(settings.config.dock.toggleHotkeyMod, settings.config.dock.toggleHotkeyKey);
    settings.capturedMod = hotkey.modifiers;
    settings.capturedKey = hotkey.key;
    settings.createControls();
    // Reading the controls once before an edit puts the same rounding and limits into untouched as
    // save() will produce. A colour component of 0.5 comes back as 128 / 255 in both copies and so
    // does not look like a change.
    settings.takeControls();
    settings.untouched = settings.config;
    showDialogWindow(settings.hwnd, settings.numberFields.empty() ? nullptr : settings.numberFields.front().control);
    return settings.hwnd;
}

// Hands out the live array, so later choices in the colour dialog show through the reference.
const std::array<COLORREF, 16>& settingsCustomColors() {
    return customColors;
}
