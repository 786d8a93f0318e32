// The app dialog's rules without its window: what a target text is, how it converts
// between absolute and relative, whether it may be confirmed, and the icon names.
// folder is the program folder with its trailing backslash.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct BuiltinApp {
    const wchar_t* name;
    const wchar_t* target;
};

// The built-in list's rows 1 to 10 (row 0 is the placeholder).
const std::array<BuiltinApp, 10>& builtinApps();
// A row's target as the path field shows it: environment variables expanded, unless it
// is a shell location.
std::wstring builtinAppTarget(const BuiltinApp& app);

// A web address, or five characters or more ending in ".url" (letter case ignored).
bool isWebAddressForConfirm(std::wstring_view text);
// Two backslashes at the start.
bool isNetworkPath(std::wstring_view text);

// A message box of the dialog: an error ("错误") or a hint ("提示").
struct DialogNotice {
    std::wstring_view text;
    bool error = false;
};

struct ConversionButtonState {
    bool enabled = true;
    std::wstring_view text;
};
// The conversion button for the text of the path field.
ConversionButtonState conversionButtonState(const std::wstring& fieldText);

struct PathConversion {
    std::wstring path;                     // the converted path, when there is one
    const DialogNotice* notice = nullptr;  // or why there is none; neither: nothing happens
};
// The path field's text converted: a relative one to absolute, an absolute one to relative.
PathConversion convertPath(const std::wstring& fieldText, const std::wstring& folder);

struct TargetCheck {
    const DialogNotice* refusal = nullptr;
    bool useRelativePath = false;
};
// Whether a trimmed target may be confirmed, and whether it is stored as relative.
TargetCheck checkTarget(const std::wstring& target, const std::wstring& folder);

// The icon field's text for a stored icon: the name of an icon of the icon folder (the
// part after "resources\icons\apps\" up to its last "."), else empty.
std::wstring iconFieldText(const std::wstring& icon, const std::wstring& folder);
// The icon stored for the icon field's text: "resources\icons\apps\" + name + ".png", or
// empty for a blank field.
std::wstring iconFromField(const std::wstring& fieldText);

// The file name of a path without its last extension.
std::wstring nameFromPath(const std::wstring& path);
