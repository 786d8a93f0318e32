#include "ui/accessibility.h"

#include <commctrl.h>
#include <wrl/client.h>

#include <memory>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT_PTR kReaderNameSubclass = 0x7461'6e;  // any id of our own

// The objects live in the thread's apartment, made at the first question and kept for the
// thread's life (a reader may ask again at any time).
bool apartmentReady() {
    thread_local bool ready = false;
    if (!ready) {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ready = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;  // a thread already in another apartment serves from it
    }
    return ready;
}

bool isClientRequest(LPARAM lp) {
    // The id arrives in the low 32 bits, sign-extended or not.
    return static_cast<LONG>(static_cast<DWORD>(lp)) == OBJID_CLIENT;
}

HRESULT textOut(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

void setChild(VARIANT* out, LONG id) {
    out->vt = VT_I4;
    out->lVal = id;
}

LRESULT answerWith(IUnknown* object, WPARAM wp) {
    return LresultFromObject(__uuidof(IAccessible), wp, object);
}

// IUnknown, IDispatch without a type library, and IOleWindow, for both objects below.
class AccessibleBase : public IAccessible, public IOleWindow {
public:
    explicit AccessibleBase(HWND window) : window_(window) {}
    virtual ~AccessibleBase() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (riid == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = window_;
        return window_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

protected:
    HWND window_;

private:
    LONG refs_ = 1;
};

}  // namespace

// The client area of a window drawn by the dock: its children are simple elements.
class AccessibleObject final : public AccessibleBase {
public:
    AccessibleObject(HWND window, const AccessibleContent* content) : AccessibleBase(window), content_(content) {}

    void disconnect() { content_ = nullptr; }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!content_) return RPC_E_DISCONNECTED;
        return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                          reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (!content_) return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(content_->children().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const std::vector<AccessibleElement> children = current();
        if (!content_) return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > static_cast<LONG>(children.size())) return E_INVALIDARG;
        return S_FALSE;  // a simple element, spoken through this object
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        return withElement(child, [&](const AccessibleElement& e) { return textOut(e.name, out); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return withElement(child, [&](const AccessibleElement& e) { return textOut(e.description, out); });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        return withElement(child, [&](const AccessibleElement& e) {
            setChild(out, e.role);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        return withElement(child, [&](const AccessibleElement& e) {
            LONG state = e.state;
            if (!IsWindowVisible(window_)) state |= STATE_SYSTEM_INVISIBLE;
            setChild(out, state);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInitEmpty(out);
        if (!content_) return RPC_E_DISCONNECTED;
        const int focused = content_->focusedChild ? content_->focusedChild() : -1;
        if (focused >= 0) {
            setChild(out, focused + 1);
        } else if (GetFocus() == window_) {
            setChild(out, CHILDID_SELF);
        } else {
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInitEmpty(out);
        return content_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return withElement(child, [&](const AccessibleElement& e) { return textOut(e.defaultAction, out); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* width, LONG* height, VARIANT child) override {
        if (!x || !y || !width || !height) return E_POINTER;
        *x = *y = *width = *height = 0;
        return withElement(child, [&](const AccessibleElement& e) {
            *x = e.screen.left;
            *y = e.screen.top;
            *width = e.screen.right - e.screen.left;
            *height = e.screen.bottom - e.screen.top;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInitEmpty(out);
        const std::vector<AccessibleElement> children = current();
        if (!content_) return RPC_E_DISCONNECTED;
        if (start.vt != VT_I4) return E_INVALIDARG;
        const LONG count = static_cast<LONG>(children.size());
        LONG to = 0;
        if (start.lVal == CHILDID_SELF) {
            if (direction == NAVDIR_FIRSTCHILD) to = 1;
            if (direction == NAVDIR_LASTCHILD) to = count;
        } else {
            if (start.lVal < 1 || start.lVal > count) return E_INVALIDARG;
            if (direction == NAVDIR_NEXT || direction == NAVDIR_RIGHT || direction == NAVDIR_DOWN) to = start.lVal + 1;
            if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_LEFT || direction == NAVDIR_UP) to = start.lVal - 1;
        }
        if (to < 1 || to > count) return S_FALSE;
        setChild(out, to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInitEmpty(out);
        const std::vector<AccessibleElement> children = current();
        if (!content_) return RPC_E_DISCONNECTED;
        const int child = accessibleChildAt(children, POINT{x, y});
        if (child >= 0) {
            setChild(out, child + 1);
            return S_OK;
        }
        const RECT client = clientOnScreen();
        if (PtInRect(&client, POINT{x, y})) {
            setChild(out, CHILDID_SELF);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const std::vector<AccessibleElement> children = current();
        if (!content_) return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > static_cast<LONG>(children.size())) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF || !content_->doDefaultAction) return DISP_E_MEMBERNOTFOUND;
        return content_->doDefaultAction(static_cast<int>(child.lVal - 1)) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }

private:
    static void VariantInitEmpty(VARIANT* v) {
        v->vt = VT_EMPTY;
        v->lVal = 0;
    }

    std::vector<AccessibleElement> current() const {
        if (!content_ || !content_->children) return {};
        return content_->children();
    }

    RECT clientOnScreen() const {
        RECT client{};
        GetClientRect(window_, &client);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);
        return client;
    }

    template <typename Answer>
    HRESULT withElement(VARIANT child, Answer answer) {
        if (!content_) return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) {
            AccessibleElement self = content_->window ? content_->window() : AccessibleElement{};
            self.screen = clientOnScreen();
            return answer(self);
        }
        const std::vector<AccessibleElement> children = current();
        if (child.lVal < 1 || child.lVal > static_cast<LONG>(children.size())) return E_INVALIDARG;
        return answer(children[static_cast<size_t>(child.lVal - 1)]);
    }

    const AccessibleContent* content_;
};

namespace {

// A standard control spoken as the system speaks it, under the name of its label.
class NamedControl final : public AccessibleBase {
public:
    NamedControl(HWND control, ComPtr<IAccessible> inner, std::wstring name)
        : AccessibleBase(control), inner_(std::move(inner)), name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) return textOut(name_, out);
        return inner_->get_accName(child, out);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override { return inner_->get_accParent(out); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return inner_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return inner_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return inner_->get_accValue(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return inner_->get_accDescription(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        return inner_->get_accRole(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        return inner_->get_accState(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return inner_->get_accHelp(child, out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return inner_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return inner_->get_accKeyboardShortcut(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override { return inner_->get_accFocus(out); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override { return inner_->get_accSelection(out); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return inner_->get_accDefaultAction(child, out);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return inner_->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* width, LONG* height, VARIANT child) override {
        return inner_->accLocation(x, y, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        return inner_->accNavigate(direction, start, out);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        return inner_->accHitTest(x, y, out);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return inner_->accDoDefaultAction(child); }

private:
    ComPtr<IAccessible> inner_;
    std::wstring name_;
};

struct ReaderName {
    std::wstring name;
    ComPtr<IAccessible> object;  // made at the first question
};

LRESULT CALLBACK readerNameProc(HWND control, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    auto* reader = reinterpret_cast<ReaderName*>(ref);
    switch (msg) {
        case WM_GETOBJECT:
            if (!isClientRequest(lp) || !apartmentReady()) break;
            if (!reader->object) {
                ComPtr<IAccessible> standard;
                if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(standard.GetAddressOf()))) ||
                    !standard)
                    break;
                IAccessible* named = new NamedControl(control, std::move(standard), reader->name);
                reader->object.Attach(named);
            }
            return answerWith(reader->object.Get(), wp);
        case WM_NCDESTROY:
            RemoveWindowSubclass(control, &readerNameProc, id);
            if (reader->object) CoDisconnectObject(reader->object.Get(), 0);
            delete reader;
            break;
    }
    return DefSubclassProc(control, msg, wp, lp);
}

}  // namespace

AccessibleWindow::AccessibleWindow(AccessibleContent content) : content_(std::move(content)) {}

AccessibleWindow::~AccessibleWindow() {
    disconnect();
}

std::optional<LRESULT> AccessibleWindow::answer(HWND window, WPARAM wp, LPARAM lp) {
    if (!isClientRequest(lp) || !apartmentReady()) return std::nullopt;
    if (!held_) {
        object_ = new AccessibleObject(window, &content_);
        held_.Attach(object_);
    }
    return answerWith(held_.Get(), wp);
}

void AccessibleWindow::disconnect() {
    if (!held_) return;
    object_->disconnect();
    CoDisconnectObject(held_.Get(), 0);
    // Readers may hold it still; it answers that it is gone until the last lets go.
    held_.Reset();
    object_ = nullptr;
}

void notifyAccessibleFocus(HWND window, int child) {
    NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, child + 1);
}

void notifyAccessibleReorder(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
}

void notifyAccessibleState(HWND window, int child) {
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, child + 1);
}

void notifyAccessiblePopup(HWND window, bool opened) {
    NotifyWinEvent(opened ? EVENT_SYSTEM_MENUPOPUPSTART : EVENT_SYSTEM_MENUPOPUPEND, window, OBJID_CLIENT,
                   CHILDID_SELF);
}

bool nameForReaders(HWND control, const std::wstring& name) {
    if (!control) return false;
    auto reader = std::make_unique<ReaderName>();
    reader->name = name;
    if (!SetWindowSubclass(control, &readerNameProc, kReaderNameSubclass, reinterpret_cast<DWORD_PTR>(reader.get())))
        return false;
    (void)reader.release();  // the control owns it until WM_NCDESTROY
    return true;
}

int accessibleChildAt(const std::vector<AccessibleElement>& children, POINT screen) {
    for (size_t i = 0; i < children.size(); ++i) {
        if (PtInRect(&children[i].screen, screen)) return static_cast<int>(i);
    }
    return -1;
}
