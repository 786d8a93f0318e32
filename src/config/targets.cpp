/*
 * Sorts texts into web addresses, shell locations and paths by their prefixes; the web test comes
 * first, so it wins when both would match.
 */
#include "config/targets.h"

#include "common/text.h"

namespace {
constexpr std::wstring_view kShellPrefix = L"shell:";

bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && equalsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}
}  // namespace

bool isWebUrl(std::wstring_view text) {
    return startsWithNoCase(text, L"http://") || startsWithNoCase(text, L"https://");
}

// The result is a view into the caller's text and must not outlive it. "x shell:y" gives
// "shell:y".
std::wstring_view shellLocationOf(std::wstring_view text) {
    const size_t at = text.find(kShellPrefix);
    return at == std::wstring_view::npos ? std::wstring_view() : text.substr(at);
}

bool isPathTarget(std::wstring_view text) {
    return !isWebUrl(text) && shellLocationOf(text).empty();
}

std::wstring shellDocument(std::wstring_view target) {
    if (isWebUrl(target)) return std::wstring(target);
    return std::wstring(shellLocationOf(target));
}
