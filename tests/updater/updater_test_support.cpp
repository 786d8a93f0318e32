#include "updater/updater_test_support.h"

#include "support/test_support.h"

namespace {
// An inner single quote closes the string, adds an escaped quote and reopens it: a'b becomes
// 'a'\''b', which a POSIX shell reads as one word.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
}  // namespace

std::string testKeyFile(const std::string& name) {
    return std::string(TAVLO_BUILD_DIR) + "/tests/updater/keys/" + name;
}

std::string readTestKey(const std::string& name) {
    return readFileBytes(hostPath(testKeyFile(name)));
}

std::string opensslSign(const std::string& message, const std::string& privateKeyFile) {
    TempFolder folder;
    std::wstring messageFile = folder.write(L"message.bin", message);
    std::string sigFile = unixPath(folder.path(L"signature.b64"));
    int status = runHostShell("openssl dgst -sha256 -sign " + quote(privateKeyFile) + " -binary " +
                              quote(unixPath(messageFile)) + " | base64 -w0 > " + quote(sigFile));
    if (status != 0) return {};
    return folder.read(L"signature.b64");
}

std::string publishManifest(const std::vector<std::string>& arguments, const std::string& privateKeyFile) {
    TempFolder folder;
    std::string output = unixPath(folder.path(L"version.json"));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about literal + temporary.
    std::string command = "python3 ";
    command += quote(std::string(TAVLO_SOURCE_DIR) + "/tools/publish-manifest.py");
    command += " --key ";
    command += quote(privateKeyFile);
    command += " --output ";
    command += quote(output);
    for (const auto& argument : arguments) {
        command += ' ';
        command += quote(argument);
    }
    if (runHostShell(command) != 0) return {};
    return folder.read(L"version.json");
}

std::wstring fakeDockPath(const std::wstring& name) {
    return buildPath("tests/updater/docks/" + narrow(name) + ".exe");
}

std::wstring controlText(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    if (!control) return {};
    // Asked of the control itself: for another process's window GetWindowText gives only the text
    // the window manager keeps, which an edit control does not. The text may change meanwhile: a
    // buffer it filled to the brim may have cut it, so that one is asked again, larger.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    for (size_t size = length + 256;; size *= 2) {
        std::wstring text(size, L'\0');
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutW(control, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                                 5000, &copied))
            return {};
        if (copied + 1 < size) {
            text.resize(copied);
            return text;
        }
    }
}
