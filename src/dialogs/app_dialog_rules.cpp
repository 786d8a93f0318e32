#include "dialogs/app_dialog_rules.h"

#include <windows.h>

#include <shlwapi.h>

#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "config/targets.h"
#include "ui/controls.h"

namespace {

// Ends with a backslash, so a file name can be appended directly or cut off by the length of this
// text.
constexpr std::wstring_view kIconFolder = L"resources\\icons\\apps\\";

// Results carry the addresses of these constants, so a notice has no owner and outlives the call.
// A second value of true marks an error instead of a hint.
constexpr DialogNotice kNoPathToConvert{L"请先输入或选择路径。"};
constexpr DialogNotice kWebAddressNotConverted{L"URL 路径不支持转换为相对路径。"};
constexpr DialogNotice kRelativeUnresolved{L"无法解析相对路径，请检查路径是否正确。", true};
constexpr DialogNotice kNetworkNotConverted{L"网络路径无法转换为相对路径。"};
constexpr DialogNotice kOtherDrive{L"路径与程序不在同一驱动器，无法转换为相对路径。"};
constexpr DialogNotice kMissingPath{L"路径不存在，无法转换。", true};
constexpr DialogNotice kRelativeRefused{L"无法转换为相对路径，请检查路径是否正确。", true};
constexpr DialogNotice kNoTarget{L"请填写或选择路径/URL。", true};
constexpr DialogNotice kNoSuchTarget{L"请选择有效的程序、快捷方式或文件夹。", true};
constexpr DialogNotice kNoSuchNetworkFolder{L"请选择有效的网络文件夹。", true};

// Compares ordinally without letter case, independent of the user's language. The lengths are
// passed because a view need not end in a null.
bool equalPathParts(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool isRelative(const std::wstring& path) {
    return PathIsRelativeW(path.c_str()) != FALSE;
}

// The attributes of a path of any length: a long one goes through the verbatim prefix,
// which takes only a full path.
DWORD attributesOf(const std::wstring& path) {
    // MAX_PATH is 260 and counts the closing null, so 259 characters still go this way and 260 do
    // not.
    if (path.size() < MAX_PATH) return GetFileAttributesW(path.c_str());
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return INVALID_FILE_ATTRIBUTES;
    std::wstring full(needed, L'\0');
    // The first call counted the closing null and this one does not, so the resize drops the spare
    // character.
    full.resize(GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
    if (full.starts_with(L"\\\\?\\")) return GetFileAttributesW(full.c_str());
    // "C:\x" becomes "\\?\C:\x", and "\\server\share" becomes "\\?\UNC\server\share".
    const std::wstring verbatim = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    return GetFileAttributesW(verbatim.c_str());
}

bool pathExists(const std::wstring& path) {
    if (path.size() < MAX_PATH) return PathFileExistsW(path.c_str()) || PathIsDirectoryW(path.c_str());
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// What PathStripToRootW keeps of a path. The root of a local path ("C:\", "C:" or "\") is
// never longer than three characters, so a path of any length needs only its first three.
std::wstring rootOf(const std::wstring& path) {
    // The fourth, zeroed character ends the text, since copy writes no null. "D:\Tools" leaves
    // "D:\" here.
    wchar_t root[4] = {};
    path.copy(root, 3);
    PathStripToRootW(root);
    return root;
}

// Empty parts are dropped, so "C:\a\\b\" gives "C:", "a" and "b". The views point into path, which
// must outlive them.
std::vector<std::wstring_view> componentsOf(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// PathRelativePathToW's rule without its limit: ".\" below the folder, one ".." for each
// folder level above the common part, letter case ignored. Empty without a common root.
std::wstring relativePathWithoutLimit(const std::wstring& folder, const std::wstring& target) {
    const std::vector<std::wstring_view> from = componentsOf(folder);
    const std::vector<std::wstring_view> to = componentsOf(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && equalPathParts(from[common], to[common])) ++common;
    if (common == 0) return {};
    // From "C:\Apps\Dock" to "C:\Apps\Tools\x.exe" two parts are common, and the result is
    // "..\Tools\x.exe". For "C:\Apps\Dock\x.exe" the whole folder is common, which gives
    // ".\x.exe".
    std::wstring relative = common == from.size() ? L"." : L"..";
    for (size_t up = common + 1; up < from.size(); ++up) relative += L"\\..";
    for (size_t down = common; down < to.size(); ++down) {
        relative += L'\\';
        relative += to[down];
    }
    return relative;
}

std::wstring relativePath(const std::wstring& folder, const std::wstring& target, bool targetIsFolder) {
    // The shell function below works with buffers of MAX_PATH, so one long path is enough to take
    // the other way. Both report failure as an empty text.
    if (folder.size() >= MAX_PATH || target.size() >= MAX_PATH) return relativePathWithoutLimit(folder, target);
    wchar_t relative[MAX_PATH] = {};
    if (!PathRelativePathToW(relative, folder.c_str(), FILE_ATTRIBUTE_DIRECTORY, target.c_str(),
                             targetIsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL)) {
        return {};
    }
    return relative;
}

}  // namespace

const std::array<BuiltinApp, 10>& builtinApps() {
    static const std::array<BuiltinApp, 10> apps = {{
        {L"记事本", L"%SystemRoot%\\System32\\notepad.exe"},
        {L"计算器", L"%SystemRoot%\\System32\\calc.exe"},
        {L"命令提示符", L"%SystemRoot%\\System32\\cmd.exe"},
        {L"PowerShell", L"%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {L"资源管理器", L"%SystemRoot%\\explorer.exe"},
        {L"任务管理器", L"%SystemRoot%\\System32\\Taskmgr.exe"},
        {L"注册表编辑器", L"%SystemRoot%\\regedit.exe"},
        {L"画图", L"%SystemRoot%\\System32\\mspaint.exe"},
        {L"回收站", L"shell:RecycleBinFolder"},
        {L"我的电脑", L"shell:MyComputerFolder"},
    }};
    return apps;
}

std::wstring builtinAppTarget(const BuiltinApp& app) {
    // Shell locations are no file paths and hold nothing to expand.
    if (!shellLocationOf(app.target).empty()) return app.target;
    const DWORD needed = ExpandEnvironmentStringsW(app.target, nullptr, 0);
    if (needed == 0) return app.target;
    std::wstring expanded(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(app.target, expanded.data(), needed);
    // More than needed means that a variable grew between the two calls; the unexpanded text is
    // then returned, as after a failure.
    if (written == 0 || written > needed) return app.target;
    // The count includes the closing null, which must not become part of the string.
    expanded.resize(written - 1);
    return expanded;
}

// Also takes a name ending in ".url" with at least one character before it: "a.url" passes, ".url"
// alone does not.
bool isWebAddressForConfirm(std::wstring_view text) {
    return isWebUrl(text) || (text.size() >= 5 && equalsAsciiNoCase(text.substr(text.size() - 4), L".url"));
}

// Two leading backslashes are enough, so a verbatim path such as "\\?\C:\x" counts as a network
// path too.
bool isNetworkPath(std::wstring_view text) {
    return text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\';
}

// An empty field keeps the button enabled; pressing it then brings the notice that asks for a
// path.
ConversionButtonState conversionButtonState(const std::wstring& fieldText) {
    const std::wstring text = trimBlank(fieldText);
    if (isWebUrl(text)) return {false, L"URL 不支持路径转换"};
    if (isNetworkPath(text)) return {false, L"网络路径不支持路径转换"};
    if (!text.empty() && isRelative(text)) return {true, L"转换为绝对路径"};
    return {true, L"转换为相对路径"};
}

// The text alone decides the direction: a relative one becomes absolute and must exist, an
// absolute one becomes relative to the folder.
PathConversion convertPath(const std::wstring& fieldText, const std::wstring& folder) {
    const std::wstring text = trimBlank(fieldText);
    if (text.empty()) return {{}, &kNoPathToConvert};
    if (isWebUrl(text)) return {{}, &kWebAddressNotConverted};
    if (isRelative(text)) {
        std::wstring combined = combineFolderPath(folder, text);
        // Neither path nor notice: the dialog then does nothing.
        if (combined.empty()) return {};
        if (!pathExists(combined)) return {{}, &kRelativeUnresolved};
        return {std::move(combined)};
    }
    if (isNetworkPath(text)) return {{}, &kNetworkNotConverted};
    std::wstring programFolder = folder;
    if (!programFolder.empty() && programFolder.back() == L'\\') programFolder.pop_back();
    // Checked before existence, so a missing path on another drive gets the notice about the
    // drive.
    if (!equalPathParts(rootOf(text), rootOf(programFolder))) return {{}, &kOtherDrive};
    const DWORD attributes = attributesOf(text);
    if (attributes == INVALID_FILE_ATTRIBUTES) return {{}, &kMissingPath};
    std::wstring relative = relativePath(programFolder, text, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    if (relative.empty()) return {{}, &kRelativeRefused};
    return {std::move(relative)};
}

// A refusal of null accepts the target as it stands. useRelativePath is set only for an existing
// relative path on disk.
TargetCheck checkTarget(const std::wstring& target, const std::wstring& folder) {
    if (target.empty()) return {&kNoTarget};
    const bool network = isNetworkPath(target);
    // Shell locations skip this block and the network test below, so they are accepted without an
    // existence check.
    if (shellLocationOf(target).empty() && !network) {
        if (isWebAddressForConfirm(target)) return {};
        const bool relative = isRelative(target);
        // A relative target is tested against the program folder, not the current directory.
        const std::wstring full = relative ? combineFolderPath(folder, target) : target;
        if (full.empty()) return {&kRelativeUnresolved};
        if (!pathExists(full)) return {&kNoSuchTarget};
        return {nullptr, relative};
    }
    if (network && !pathExists(target)) return {&kNoSuchNetworkFolder};
    return {};
}

// "resources\icons\apps\mail.png" shows as "mail", with or without the program folder in front. An
// icon elsewhere shows as empty, and "mail.ico" also shows as "mail", which is why confirm keeps
// the old icon when the field is untouched.
std::wstring iconFieldText(const std::wstring& icon, const std::wstring& folder) {
    if (icon.empty()) return {};
    const std::wstring inFolder = folder + std::wstring(kIconFolder);
    std::wstring name;
    if (icon.starts_with(inFolder)) {
        name = icon.substr(inFolder.size());
    } else if (isRelative(icon) && icon.starts_with(kIconFolder)) {
        name = icon.substr(kIconFolder.size());
    } else {
        return {};
    }
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

// Gives a path relative to the program folder: "mail" becomes "resources\icons\apps\mail.png".
// Blank text means no icon.
std::wstring iconFromField(const std::wstring& fieldText) {
    const std::wstring name = trimBlank(fieldText);
    if (name.empty()) return {};
    return std::wstring(kIconFolder) + name + L".png";
}

std::wstring nameFromPath(const std::wstring& path) {
    std::wstring name = PathFindFileNameW(path.c_str());
    // Only the last extension goes: "C:\Tools\app.v2.exe" gives "app.v2". A name whose only dot
    // comes first gives an empty text.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}
