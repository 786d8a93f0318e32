// Stand-in until the launch module lands in this branch.
#include <cwctype>

#include "launch/launch.h"

bool isWebUrl(std::wstring_view text) {
    auto startsWith = [text](std::wstring_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::towlower(text[i]) != prefix[i]) return false;
        }
        return true;
    };
    return text.size() >= 7 && (startsWith(L"http://") || startsWith(L"https://"));
}
