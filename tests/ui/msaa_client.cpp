// A screen reader's view of another process's window, through Microsoft Active Accessibility:
// what a reader would hear, written as UTF-8 lines (tab-separated) to the output file.
//
//   msaa_client children <hwnd> <out>        the client object and its children:
//                                            id, role, state, left, top, width, height, name,
//                                            default action, description (id 0 is the object)
//   msaa_client controls <hwnd> <out>        every control of a dialog: class, role, name
//   msaa_client hit <hwnd> <x> <y> <out>     the child id under a screen point (-1: none)
//   msaa_client default <hwnd> <id> <out>    does the child's default action; "ok" or the error
//   msaa_client focus <hwnd> <count> <out>   waits for the window's focus events and writes the
//                                            name of each focused child, one line each
//   msaa_client outlive <hwnd> <out>         holds the object ("holding"), waits for the window
//                                            to go, then asks it again: the error of each question
//
// Windows are given in hexadecimal. The exit code is 0 when the object could be had.
// __uuidof, never IID_IAccessible: MinGW's import library takes that for data of oleacc.dll.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

class Output {
public:
    explicit Output(const wchar_t* path) { file_ = _wfopen(path, L"wb"); }
    ~Output() {
        if (file_) fclose(file_);
    }
    void line(const std::wstring& text) {
        if (!file_) return;
        const std::string bytes = utf8(text) + "\n";
        fwrite(bytes.data(), 1, bytes.size(), file_);
        fflush(file_);
    }

private:
    FILE* file_ = nullptr;
};

HWND windowArg(const wchar_t* text) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(wcstoull(text, nullptr, 16)));
}

VARIANT childVariant(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring takeText(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

std::wstring nameOf(IAccessible* object, LONG id) {
    BSTR name = nullptr;
    object->get_accName(childVariant(id), &name);
    return takeText(name);
}

std::wstring describe(IAccessible* object, LONG id) {
    const VARIANT child = childVariant(id);
    VARIANT role;
    VariantInit(&role);
    VARIANT state;
    VariantInit(&state);
    object->get_accRole(child, &role);
    object->get_accState(child, &state);
    LONG x = 0, y = 0, w = 0, h = 0;
    object->accLocation(&x, &y, &w, &h, child);
    BSTR action = nullptr;
    BSTR description = nullptr;
    object->get_accDefaultAction(child, &action);
    object->get_accDescription(child, &description);
    return std::to_wstring(id) + L"\t" + std::to_wstring(role.vt == VT_I4 ? role.lVal : -1) + L"\t" +
           std::to_wstring(state.vt == VT_I4 ? state.lVal : -1) + L"\t" + std::to_wstring(x) + L"\t" +
           std::to_wstring(y) + L"\t" + std::to_wstring(w) + L"\t" + std::to_wstring(h) + L"\t" + nameOf(object, id) +
           L"\t" + takeText(action) + L"\t" + takeText(description);
}

IAccessible* clientOf(HWND window) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

int children(HWND window, Output& out) {
    IAccessible* object = clientOf(window);
    if (!object) return 1;
    out.line(describe(object, CHILDID_SELF));
    LONG count = 0;
    object->get_accChildCount(&count);
    std::vector<VARIANT> kids(static_cast<size_t>(count));
    LONG obtained = 0;
    if (count > 0) AccessibleChildren(object, 0, count, kids.data(), &obtained);
    for (LONG i = 0; i < obtained; ++i) {
        if (kids[static_cast<size_t>(i)].vt == VT_I4) out.line(describe(object, kids[static_cast<size_t>(i)].lVal));
        VariantClear(&kids[static_cast<size_t>(i)]);
    }
    object->Release();
    return 0;
}

std::wstring hexCode(HRESULT hr) {
    wchar_t code[16] = {};
    swprintf(code, 16, L"%08lx", static_cast<unsigned long>(hr));
    return code;
}

void describeControl(HWND control, Output* out) {
    wchar_t kind[64] = {};
    GetClassNameW(control, kind, 64);
    std::wstring line = kind;
    if (IAccessible* object = clientOf(control)) {
        VARIANT role;
        VariantInit(&role);
        object->get_accRole(childVariant(CHILDID_SELF), &role);
        line += L"\t" + std::to_wstring(role.vt == VT_I4 ? role.lVal : -1) + L"\t" + nameOf(object, CHILDID_SELF);
        object->Release();
    } else {
        // No object: the reader's error as a fourth field.
        IAccessible* probe = nullptr;
        const HRESULT hr = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(&probe));
        line += L"\t-1\t\t" + hexCode(hr);
    }
    out->line(line);
}

int hit(HWND window, LONG x, LONG y, Output& out) {
    IAccessible* object = clientOf(window);
    if (!object) return 1;
    VARIANT found;
    VariantInit(&found);
    const HRESULT hr = object->accHitTest(x, y, &found);
    out.line(std::to_wstring(hr == S_OK && found.vt == VT_I4 ? found.lVal : -1));
    VariantClear(&found);
    object->Release();
    return 0;
}

int doDefault(HWND window, LONG id, Output& out) {
    IAccessible* object = clientOf(window);
    if (!object) return 1;
    const HRESULT hr = object->accDoDefaultAction(childVariant(id));
    out.line(SUCCEEDED(hr) ? std::wstring(L"ok") : hexCode(hr));
    object->Release();
    return 0;
}

// The focus events of one window, as a reader follows them.
HWND watched = nullptr;
Output* focusOut = nullptr;
int focusLeft = 0;

// Events only queue here: reading the name is a call into the other process, during which
// the next event would come in and be written first.
std::vector<LONG> focusQueue;

void CALLBACK onFocus(HWINEVENTHOOK, DWORD, HWND window, LONG objectId, LONG childId, DWORD, DWORD) {
    if (window == watched && objectId == OBJID_CLIENT) focusQueue.push_back(childId);
}

void writeFocused(LONG childId) {
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    std::wstring name;
    if (SUCCEEDED(AccessibleObjectFromEvent(watched, static_cast<DWORD>(OBJID_CLIENT), static_cast<DWORD>(childId),
                                            &object, &child)) &&
        object) {
        BSTR text = nullptr;
        object->get_accName(child, &text);
        name = takeText(text);
        object->Release();
    }
    VariantClear(&child);
    focusOut->line(std::to_wstring(childId) + L"\t" + name);
    --focusLeft;
}

int focusEvents(HWND window, int count, Output& out) {
    watched = window;
    focusOut = &out;
    focusLeft = count;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &onFocus, pid, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) return 1;
    out.line(L"listening");
    const DWORD end = GetTickCount() + 60000;
    while (focusLeft > 0 && static_cast<int>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        while (!focusQueue.empty() && focusLeft > 0) {
            const LONG childId = focusQueue.front();
            focusQueue.erase(focusQueue.begin());
            writeFocused(childId);
        }
        if (focusLeft > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    UnhookWinEvent(hook);
    return focusLeft == 0 ? 0 : 2;
}

// A reader that holds on to the object while its window goes.
int outlive(HWND window, Output& out) {
    IAccessible* object = clientOf(window);
    if (!object) return 1;
    out.line(L"holding");
    const DWORD end = GetTickCount() + 30000;
    while (IsWindow(window) && static_cast<int>(end - GetTickCount()) > 0) Sleep(10);
    LONG count = 0;
    BSTR name = nullptr;
    VARIANT found;
    VariantInit(&found);
    out.line(hexCode(object->get_accChildCount(&count)) + L"\t" + hexCode(object->get_accName(childVariant(1), &name)) +
             L"\t" + hexCode(object->accDoDefaultAction(childVariant(1))) + L"\t" +
             hexCode(object->accHitTest(0, 0, &found)));
    SysFreeString(name);
    object->Release();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 3;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argv[1];
    const HWND window = windowArg(argv[2]);
    int result = 3;
    {
        Output out(argv[argc - 1]);
        if (command == L"children") {
            result = children(window, out);
        } else if (command == L"controls") {
            // The dialog's own controls, in the order they were made.
            for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) describeControl(c, &out);
            result = 0;
        } else if (command == L"hit" && argc == 6) {
            result = hit(window, _wtol(argv[3]), _wtol(argv[4]), out);
        } else if (command == L"default" && argc == 5) {
            result = doDefault(window, _wtol(argv[3]), out);
        } else if (command == L"focus" && argc == 5) {
            result = focusEvents(window, _wtoi(argv[3]), out);
        } else if (command == L"outlive") {
            result = outlive(window, out);
        }
    }
    CoUninitialize();
    return result;
}
