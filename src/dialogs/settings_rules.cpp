/*
 * Converts between stored dock settings and what a settings form shows, without touching a window.
 * A hotkey travels as a modifier mask with a virtual-key code: a key press becomes such a pair,
 * and the pair becomes text. Number parsing and the colour conversions hold their results in range
 * before narrowing, so input beyond the range ends at a limit.
 */
#include "dialogs/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace {

constexpr int32_t kAlt = 1;
constexpr int32_t kCtrl = 2;
constexpr int32_t kShift = 4;
constexpr int32_t kWin = 8;

// The key names that are not letters, digits, keypad or function keys.
struct KeyName {
    int32_t key;
    const wchar_t* name;
    const wchar_t* shifted;  // null: the same with Shift
};
constexpr KeyName kKeyNames[] = {
    {8, L"Backspace", nullptr}, {9, L"Tab", nullptr},     {13, L"Enter", nullptr},    {27, L"Esc", nullptr},
    {32, L"Space", nullptr},    {33, L"PageUp", nullptr}, {34, L"PageDown", nullptr}, {35, L"End", nullptr},
    {36, L"Home", nullptr},     {37, L"Left", nullptr},   {38, L"Up", nullptr},       {39, L"Right", nullptr},
    {40, L"Down", nullptr},     {45, L"Insert", nullptr}, {46, L"Delete", nullptr},   {106, L"Num *", nullptr},
    {107, L"Num +", nullptr},   {109, L"Num -", nullptr}, {110, L"Num .", nullptr},   {111, L"Num /", nullptr},
    {186, L";", L":"},          {187, L"=", L"+"},        {188, L",", L"<"},          {189, L"-", L"_"},
    {190, L".", L">"},          {191, L"/", L"?"},        {192, L"`", L"~"},          {219, L"[", L"{"},
    {220, L"\\", L"|"},         {221, L"]", L"}"},        {222, L"'", L"\""},
};

std::wstring keyName(int32_t key, bool shift) {
    // Virtual-key codes of digits and letters equal their ASCII characters, so the code is the
    // name. Shift changes nothing here: 53 shows "5" either way.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::wstring(1, static_cast<wchar_t>(key));
    // 96 to 105 are the keypad digits, so 97 gives "Num 1"; 112 to 135 are the function keys, so
    // 116 gives "F5".
    if (key >= 96 && key <= 105) return L"Num " + std::to_wstring(key - 96);
    if (key >= 112 && key <= 135) return L"F" + std::to_wstring(key - 111);
    for (const KeyName& entry : kKeyNames) {
        if (entry.key == key) return shift && entry.shifted ? entry.shifted : entry.name;
    }
    return L"Key(" + std::to_wstring(key) + L")";
}

int32_t truncatedToInt(double value) {
    // Clamps before the cast, because converting a double outside the int32 range is undefined.
    return static_cast<int32_t>(
        std::clamp(std::trunc(value), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int32_t roundedToInt(double value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp(std::round(value), static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

Hotkey storedHotkey(int32_t modifiers, int32_t key) {
    return key == 0 ? Hotkey{} : Hotkey{modifiers, key};
}

void settleHotkeySwitches(DockSettings& dock) {
    const Hotkey hotkey = storedHotkey(dock.toggleHotkeyMod, dock.toggleHotkeyKey);
    dock.toggleHotkeyMod = hotkey.modifiers;
    dock.toggleHotkeyKey = hotkey.key;
    // Order matters: auto-hide is settled first, because showing at the cursor then reads the
    // settled value. With key 0 both end up off.
    dock.mouseLeaveAutoHide = dock.mouseLeaveAutoHide && isHotkeySet(hotkey);
    dock.hotkeyShowAtCursor = dock.hotkeyShowAtCursor && dock.mouseLeaveAutoHide;
}

std::wstring hotkeyText(const Hotkey& hotkey) {
    if (hotkey.key == 0) return L"无";
    std::wstring text;
    if (hotkey.modifiers & kCtrl) text += L"Ctrl + ";
    if (hotkey.modifiers & kAlt) text += L"Alt + ";
    if (hotkey.modifiers & kShift) text += L"Shift + ";
    if (hotkey.modifiers & kWin) text += L"Win + ";
    // Shift appears as a prefix and also picks the shifted name: modifiers 6 with key 187 give
    // "Ctrl + Shift + +".
    return text + keyName(hotkey.key, (hotkey.modifiers & kShift) != 0);
}

std::optional<Hotkey> capturedHotkey(uint32_t virtualKey, int32_t heldModifiers) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
            return std::nullopt;
    }
    // An empty Hotkey is an answer, unlike nullopt: it clears the hotkey. With a modifier held the
    // same keys are ordinary, so Ctrl with Esc gives {2, 27}.
    if ((virtualKey == VK_ESCAPE || virtualKey == VK_BACK) && heldModifiers == 0) return Hotkey{};
    return Hotkey{heldModifiers, static_cast<int32_t>(virtualKey)};
}

int32_t parseNumberField(std::wstring_view text) {
    text = text.substr(0, std::min<size_t>(text.size(), 31));
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // The cap one above INT32_MAX stops a long run of digits from overflowing int64 and still
        // leaves room for -2147483648. "99999999999" stays at 2147483648 here and the final clamp
        // makes it 2147483647; "12px" stops at the p and gives 12.
        value = std::min<int64_t>(value * 10 + (text[i] - L'0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::wstring numberFieldText(int32_t value) {
    return std::to_wstring(value);
}

std::wstring numberFieldText(float value) {
    return std::to_wstring(truncatedToInt(value));
}

COLORREF swatchColor(const RgbaColor& color) {
    auto part = [](float component) { return static_cast<BYTE>(roundedToInt(component * 255.0, 0, 255)); };
    return RGB(part(color.r), part(color.g), part(color.b));
}

RgbaColor colorFromSwatch(COLORREF swatch, float alpha) {
    // COLORREF has no alpha, so the caller supplies it. A trip through the swatch can shift a
    // component: 0.5 becomes 128 / 255, about 0.502.
    return RgbaColor{GetRValue(swatch) / 255.0f, GetGValue(swatch) / 255.0f, GetBValue(swatch) / 255.0f, alpha};
}

int32_t alphaPercent(float alpha) {
    return roundedToInt(alpha * 100.0, INT32_MIN, INT32_MAX);
}
