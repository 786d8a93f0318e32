// The object a window drawn by the dock hands to readers: its children as the window supplies
// them, hit testing and the default action, and nothing but "gone" once the window is.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include "common/window_base.h"
#include "support/reader_client.h"
#include "ui/accessibility.h"

namespace {

// A window of two children side by side, 40 pixels wide, from its client area's corner.
struct ReadWindow {
    ReadWindow()
        : reader(AccessibleContent{[] {
                                       AccessibleElement self;
                                       self.name = L"bar";
                                       self.role = ROLE_SYSTEM_TOOLBAR;
                                       return self;
                                   },
                                   [this] { return children(); }, [this] { return focused; },
                                   [this](int child) {
                                       actions.push_back(child);
                                       return true;
                                   }}) {}
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_GETOBJECT) {
            if (const std::optional<LRESULT> answer = reader.answer(hwnd, wp, lp)) return *answer;
        }
        if (msg == WM_DESTROY) reader.disconnect();
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    std::vector<AccessibleElement> children() const {
        std::vector<AccessibleElement> all;
        for (int i = 0; i < 2; ++i) {
            AccessibleElement e;
            e.name = i == 0 ? L"first" : L"second";
            POINT corner{40 * i, 0};
            ClientToScreen(hwnd, &corner);
            e.screen = RECT{corner.x, corner.y, corner.x + 40, corner.y + 40};
            all.push_back(e);
        }
        return all;
    }

    HWND hwnd = nullptr;
    int focused = -1;
    std::vector<int> actions;
    AccessibleWindow reader;
};

VARIANT child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring nameOf(IAccessible* object, LONG id) {
    BSTR name = nullptr;
    if (FAILED(object->get_accName(child(id), &name)) || !name) return {};
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

// Makes the window of two children.
bool create(ReadWindow& window) {
    WindowClassInfo windowClass;
    windowClass.name = L"TavloReadWindowClass";
    return WindowRoute<ReadWindow>::registerClass(GetModuleHandleW(nullptr), windowClass) &&
           WindowRoute<ReadWindow>::create(window, GetModuleHandleW(nullptr), 0, L"TavloReadWindowClass", L"",
                                           WS_POPUP | WS_VISIBLE, 50, 50, 80, 40, nullptr) != nullptr;
}

}  // namespace

TEST(AccessibleWindow, AnswersFromTheWindowsChildrenAndOnlyGoneAfterTheWindow) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ReadWindow window;
    ASSERT_TRUE(create(window));
    IAccessible* object = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(window.hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);

    LONG count = 0;
    EXPECT_EQ(object->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nameOf(object, CHILDID_SELF), L"bar");
    EXPECT_EQ(nameOf(object, 2), L"second");
    VARIANT hit;
    VariantInit(&hit);
    const RECT second = window.children()[1].screen;
    EXPECT_EQ(object->accHitTest(second.left + 5, second.top + 5, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 2);
    EXPECT_EQ(object->accDoDefaultAction(child(1)), S_OK);
    EXPECT_EQ(window.actions, std::vector<int>{0});
    EXPECT_EQ(object->accDoDefaultAction(child(3)), E_INVALIDARG);
    window.focused = 1;
    VARIANT focus;
    VariantInit(&focus);
    EXPECT_EQ(object->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.lVal, 2);

    // The reader still holds the object when the window goes: every question is answered "gone".
    DestroyWindow(window.hwnd);
    EXPECT_EQ(object->get_accChildCount(&count), RPC_E_DISCONNECTED);
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(child(1), &name), RPC_E_DISCONNECTED);
    EXPECT_EQ(object->accDoDefaultAction(child(1)), RPC_E_DISCONNECTED);
    EXPECT_EQ(object->accHitTest(second.left + 5, second.top + 5, &hit), RPC_E_DISCONNECTED);
    EXPECT_EQ(window.actions.size(), 1u);
    object->Release();
}

// A reader in another process that still holds the object when the window goes hears that it is
// gone from every question, and nothing is done.
TEST(AccessibleWindow, AReaderInAnotherProcessOutlivesTheWindow) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ReadWindow window;
    ASSERT_TRUE(create(window));
    ReaderListener reader(L"outlive", window.hwnd);
    ASSERT_TRUE(reader.ready());
    DestroyWindow(window.hwnd);
    ASSERT_TRUE(reader.waitFor(1));
    const std::vector<ReaderLine> answers = reader.heard();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), 4u);
    for (const std::wstring& answer : answers[0]) {
        // The proxy's word for a disconnected object (RPC_E_DISCONNECTED, CO_E_OBJNOTCONNECTED;
        // Wine's proxy says RPC_S_UNKNOWN_IF once the stub is gone), or ours passed through.
        EXPECT_TRUE(answer == L"80010108" || answer == L"800401fd" || answer == L"800706b5") << narrow(answer);
    }
    EXPECT_TRUE(window.actions.empty());
}
