/*
 * Turns a text into premultiplied pixels, and pixels into Direct2D bitmaps. decodeIcon resolves
 * the text, tries WIC when it is an existing PNG, and otherwise goes to decodeShellIcon, which
 * works through the system image lists down to a plain shell icon. Both decoders end in toPixels,
 * which converts the format, enforces the size limit and counts the decode. They take the factory
 * as an argument and share only an atomic counter, whereas imagingFactory and
 * releaseImagingFactory keep one factory without a lock and so belong to a single thread. The load
 * functions join the two halves: a decode with that factory, then bitmapFromPixels.
 */
#include "dock/icons.h"

#include <commctrl.h>
#include <commoncontrols.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/text.h"
#include "config/config_file.h"
#include "config/targets.h"

namespace {

struct ImagingState {
    ComPtr<IWICImagingFactory> factory;
    // True when this code's own CoInitializeEx succeeded and still needs its CoUninitialize.
    bool comInitialized = false;
};

// Never destroyed: releasing a WIC object from a static destructor after COM is
// gone would crash at exit, so only releaseImagingFactory lets it go.
ImagingState& imaging() {
    static ImagingState* state = new ImagingState;
    return *state;
}

// Atomic because decodes on different threads add to it.
std::atomic<uint64_t> decodeCount{0};

// Tried in order, and the first file that exists wins; used only when the .html association names
// no program.
const wchar_t* const kBrowserCandidates[] = {
    L"%ProgramFiles%\\Google\\Chrome\\Application\\chrome.exe",
    L"%ProgramFiles(x86)%\\Google\\Chrome\\Application\\chrome.exe",
    L"%ProgramFiles%\\Microsoft\\Edge\\Application\\msedge.exe",
    L"%ProgramFiles(x86)%\\Microsoft\\Edge\\Application\\msedge.exe",
    L"%ProgramFiles%\\Mozilla Firefox\\firefox.exe",
    L"%ProgramFiles(x86)%\\Mozilla Firefox\\firefox.exe",
};

// Folders count as well, and a path whose attributes cannot be read counts as missing.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring extensionOf(const std::wstring& path) {
    // The last dot of the whole path decides, so "C:\a.b\file" yields "b\file", which simply
    // matches no extension.
    const size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : asciiLower(path.substr(dot + 1));
}

// Relative texts are icon files next to the program; shell locations and web
// addresses are not paths and go on unchanged.
std::wstring resolveIconText(const std::wstring& text) {
    if (!isPathTarget(text)) return text;
    if (!PathIsRelativeW(text.c_str())) return text;
    wchar_t combined[MAX_PATH] = {};
    // PathCombineW fails when the result does not fit MAX_PATH; the text then goes on as it was
    // given.
    if (PathCombineW(combined, programFolder().c_str(), text.c_str()) == nullptr) return text;
    return combined;
}

std::wstring defaultBrowserPath() {
    wchar_t buffer[MAX_PATH] = {};
    // In characters, not bytes; the call overwrites it with the length it used.
    DWORD length = MAX_PATH;
    if (SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".html", L"open", buffer, &length)) &&
        buffer[0] != L'\0') {
        return buffer;
    }
    for (const wchar_t* candidate : kBrowserCandidates) {
        wchar_t expanded[MAX_PATH] = {};
        const DWORD n = ExpandEnvironmentStringsW(candidate, expanded, MAX_PATH);
        // Zero means failure, and more than MAX_PATH is the size that would have been needed, so
        // the buffer is not usable. A variable that is not defined stays in the text as written,
        // and the file check then rejects it.
        if (n == 0 || n > MAX_PATH) continue;
        if (fileExists(expanded)) return expanded;
    }
    return {};
}

// The shell's item identifier list of a parse name such as "shell:RecycleBinFolder".
class ShellItemId {
public:
    // A name that does not parse leaves the list null, which the bool conversion reports and the
    // fileInfo overload checks before use.
    explicit ShellItemId(const std::wstring& parseName) {
        if (FAILED(SHParseDisplayName(parseName.c_str(), nullptr, &pidl_, 0, nullptr))) pidl_ = nullptr;
    }
    // The list has one owner; a copy would free it twice.
    ShellItemId(const ShellItemId&) = delete;
    ShellItemId& operator=(const ShellItemId&) = delete;
    ~ShellItemId() { CoTaskMemFree(pidl_); }
    explicit operator bool() const { return pidl_ != nullptr; }
    // SHGetFileInfo takes the list in place of the path when SHGFI_PIDL is set.
    LPCWSTR asPathArgument() const { return reinterpret_cast<LPCWSTR>(pidl_); }

private:
    PIDLIST_ABSOLUTE pidl_ = nullptr;
};

bool fileInfo(const std::wstring& path, UINT flags, SHFILEINFOW& info) {
    return SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), flags) != 0;
}

bool fileInfo(const ShellItemId& id, UINT flags, SHFILEINFOW& info) {
    return id && SHGetFileInfoW(id.asPathArgument(), 0, &info, sizeof(info), flags | SHGFI_PIDL) != 0;
}

int systemIconIndex(bool shellLocation, const std::wstring& parseName, const std::wstring& path) {
    SHFILEINFOW info{};
    // The temporary ShellItemId lives until the whole call has returned, so the list is valid
    // throughout. The index applies to the system image lists of every size, which lets the caller
    // ask for the jumbo and the 48-pixel picture with the same number.
    if (shellLocation && fileInfo(ShellItemId(parseName), SHGFI_SYSICONINDEX, info)) return info.iIcon;
    if (fileInfo(path, SHGFI_SYSICONINDEX, info)) return info.iIcon;
    // No real index is negative, so the caller tests for >= 0.
    return -1;
}

// Takes over the icon handle: the callers pass handles that are theirs to destroy. WIC copies the
// picture, so the bitmap does not depend on the handle afterwards.
ComPtr<IWICBitmap> bitmapFromIcon(IWICImagingFactory& factory, HICON icon) {
    OwnedIcon owned(icon);
    ComPtr<IWICBitmap> bitmap;
    if (!owned || FAILED(factory.CreateBitmapFromHICON(owned.get(), &bitmap))) return nullptr;
    return bitmap;
}

ComPtr<IWICBitmap> imageListBitmap(IWICImagingFactory& factory, int list, int index) {
    ComPtr<IImageList> images;
    if (FAILED(SHGetImageList(list, IID_PPV_ARGS(&images))) || !images) return nullptr;
    HICON icon = nullptr;
    if (FAILED(images->GetIcon(index, ILD_TRANSPARENT, &icon))) return nullptr;
    return bitmapFromIcon(factory, icon);
}

ComPtr<IWICBitmap> plainShellIcon(IWICImagingFactory& factory, bool shellLocation, const std::wstring& parseName,
                                  const std::wstring& path) {
    SHFILEINFOW info{};
    if (shellLocation && fileInfo(ShellItemId(parseName), SHGFI_ICON, info) && info.hIcon != nullptr) {
        return bitmapFromIcon(factory, info.hIcon);
    }
    // Cleared so that nothing left by the shell location attempt can pass for this call's result.
    info = SHFILEINFOW{};
    if (fileInfo(path, SHGFI_ICON, info) && info.hIcon != nullptr) return bitmapFromIcon(factory, info.hIcon);
    return nullptr;
}

// Decoded pictures larger than this are refused rather than allocated (a
// hand-edited icon size can ask for absurd bitmaps).
constexpr uint64_t kMaxIconBytes = 64ull << 20;

HRESULT toPixels(IWICImagingFactory& factory, IWICBitmapSource* source, IconPixels& out) {
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory.CreateFormatConverter(&converter);
    if (SUCCEEDED(hr)) {
        // The same premultiplied layout that bitmapFromPixels declares to Direct2D; the two must
        // change together.
        hr = converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    }
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(hr)) hr = converter->GetSize(&width, &height);
    if (FAILED(hr)) return hr;
    // Widened before multiplying: 65536 x 65536 x 4 would wrap to 0 in 32 bits and slip past the
    // limit. A picture of 4096 x 4096 takes exactly 64 MiB and is still accepted. The limit also
    // keeps the later cast to UINT lossless.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * 4;
    if (width == 0 || height == 0 || bytes > kMaxIconBytes) return E_FAIL;

    // Filled locally and moved out only on success, so a failed decode leaves the caller's pixels
    // untouched. decodeIcon relies on this when it passes the same object to a second decoder.
    IconPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bgra.resize(static_cast<size_t>(bytes));
    hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bytes), pixels.bgra.data());
    if (FAILED(hr)) return hr;
    out = std::move(pixels);
    ++decodeCount;
    return S_OK;
}

using PixelDecode = HRESULT (*)(IWICImagingFactory&, const std::wstring&, uint32_t, uint32_t, IconPixels&);

// A decode on the calling thread with the interface thread's factory, straight into a bitmap.
HRESULT decodeIntoBitmap(PixelDecode decode, const std::wstring& text, ID2D1RenderTarget* target, uint32_t width,
                         uint32_t height, ID2D1Bitmap** out) {
    if (target == nullptr || out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Borrowed from the shared state, so it is not released here.
    IWICImagingFactory* factory = imagingFactory();
    if (factory == nullptr) return E_FAIL;
    IconPixels pixels;
    const HRESULT hr = decode(*factory, text, width, height, pixels);
    return FAILED(hr) ? hr : bitmapFromPixels(*target, pixels, out);
}

}  // namespace

ComPtr<IWICImagingFactory> createImagingFactory() {
    ComPtr<IWICImagingFactory> factory;
    const HRESULT made =
        CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(made)) {
        noteHresult(L"make the WIC imaging factory", made);
        return nullptr;
    }
    return factory;
}

IWICImagingFactory* imagingFactory() {
    ImagingState& state = imaging();
    if (state.factory) return state.factory.Get();
    // Success includes S_FALSE, for a thread that already had COM, and that also needs its own
    // CoUninitialize. If the thread is in another kind of apartment the call fails, but COM is
    // usable and the factory is still tried.
    const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    state.factory = createImagingFactory();
    if (!state.factory) {
        // Undone at once, so a failed attempt leaves no extra COM reference and the next call can
        // start afresh.
        if (SUCCEEDED(co)) CoUninitialize();
        return nullptr;
    }
    // Balanced once by releaseImagingFactory.
    state.comInitialized = SUCCEEDED(co);
    return state.factory.Get();
}

void releaseImagingFactory() {
    ImagingState& state = imaging();
    // The factory has to go before COM does. Afterwards the state is as at the start, so a second
    // release does nothing and imagingFactory could make a new one.
    state.factory.Reset();
    if (state.comInitialized) CoUninitialize();
    state.comInitialized = false;
}

uint32_t iconPixelSize(int32_t iconSize, float dpi) {
    // A size of 48 gives 72 pixels at 96 DPI and 108 at 144 DPI; a size of 16 gives 24 at 96 DPI
    // and is raised to 32. The negated comparison below also sends NaN to 32.
    const float n = static_cast<float>(iconSize) * (dpi / 96.0f) * 1.5f;
    // The upper bound only keeps absurd sizes from a hand-edited file defined.
    if (!(n >= 32.0f)) return 32;
    return static_cast<uint32_t>(std::min(n, 65536.0f));
}

std::optional<IconPixels> decodeIcon(IWICImagingFactory* factory, const std::wstring& text, uint32_t size) {
    // No text names nothing; it must not turn into the program folder's icon.
    if (factory == nullptr || text.empty()) return std::nullopt;
    const std::wstring resolved = resolveIconText(text);
    IconPixels pixels;
    // Only an existing PNG goes to WIC; other picture types get the icon the shell shows for them.
    if (extensionOf(resolved) == L"png" && fileExists(resolved)) {
        const HRESULT decoded = decodeImageFile(*factory, resolved, size, size, pixels);
        if (SUCCEEDED(decoded)) return pixels;
        // The picture is there but cannot be read: the shell's icon for it stands in.
        noteHresult(L"decode " + resolved, decoded);
    }
    if (SUCCEEDED(decodeShellIcon(*factory, resolved, size, size, pixels))) return pixels;
    return std::nullopt;
}

HRESULT decodeImageFile(IWICImagingFactory& factory, const std::wstring& path, uint32_t width, uint32_t height,
                        IconPixels& out) {
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = factory.CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                   &decoder);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) return hr;

    ComPtr<IWICBitmapSource> source = frame;
    // Both must be set to scale; a single zero keeps the picture's own size. The scaler stretches
    // to exactly width x height, so a 200 x 100 picture asked for at 72 x 72 comes out square.
    if (width != 0 && height != 0) {
        ComPtr<IWICBitmapScaler> scaler;
        hr = factory.CreateBitmapScaler(&scaler);
        if (SUCCEEDED(hr)) hr = scaler->Initialize(frame.Get(), width, height, WICBitmapInterpolationModeFant);
        if (FAILED(hr)) return hr;
        source = scaler;
    }
    return toPixels(factory, source.Get(), out);
}

// Tries the sources from best to plainest: jumbo list, 48-pixel list, then the icon SHGetFileInfo
// hands out. Each step runs only when the one before gave no usable picture.
HRESULT decodeShellIcon(IWICImagingFactory& factory, const std::wstring& text, uint32_t width, uint32_t height,
                        IconPixels& out) {
    std::wstring q = text;
    if (isWebUrl(q)) {
        // A web address has no icon of its own here, so it shows that of the browser that would
        // open it.
        q = defaultBrowserPath();
        if (q.empty()) return E_FAIL;
    } else if (const std::wstring_view location = shellLocationOf(q); !location.empty()) {
        // The new string is complete before q is replaced, so a view into q's own text would still
        // be read intact.
        q = L"::" + std::wstring(location);
    }
    const bool shellLocation = q.starts_with(L"::shell:") || q.starts_with(L"shell:");
    // "::shell:RecycleBinFolder" becomes "shell:RecycleBinFolder", the form the shell parses. q
    // keeps its prefix, because it is still the path tried when parsing fails.
    const std::wstring parseName = q.starts_with(L"::") ? q.substr(2) : q;

    ComPtr<IWICBitmap> icon;
    const int index = systemIconIndex(shellLocation, parseName, q);
    if (index >= 0) {
        // The jumbo list pads small icons into a corner of 256 pixels; such an
        // image is worse than the crisp 48-pixel one.
        icon = imageListBitmap(factory, SHIL_JUMBO, index);
        // A 48-pixel icon in a 256-pixel bitmap spans 48 / 256 = 0.19 and is dropped, while one of
        // 96 pixels spans 0.375 and stays.
        if (icon && !contentCoverage(icon.Get(), 0.35f)) icon.Reset();
        if (!icon) icon = imageListBitmap(factory, SHIL_EXTRALARGE, index);
    }
    if (!icon) icon = plainShellIcon(factory, shellLocation, parseName, q);
    if (!icon) return E_FAIL;

    ComPtr<IWICBitmapSource> source = icon;
    if (width != 0 && height != 0) {
        ComPtr<IWICBitmapScaler> scaler;
        // Unlike in decodeImageFile, a scaler failure is not an error: the icon goes on at its own
        // size, so the result's width and height can differ from those asked for.
        if (SUCCEEDED(factory.CreateBitmapScaler(&scaler)) &&
            SUCCEEDED(scaler->Initialize(icon.Get(), width, height, WICBitmapInterpolationModeFant))) {
            source = scaler;
        }
    }
    return toPixels(factory, source.Get(), out);
}

HRESULT bitmapFromPixels(ID2D1RenderTarget& target, const IconPixels& pixels, ID2D1Bitmap** out) {
    // CreateBitmap reads height rows of width * 4 bytes from the buffer without knowing its
    // length, so a short buffer is refused first.
    if (out == nullptr || pixels.width == 0 || pixels.height == 0 ||
        pixels.bgra.size() < static_cast<size_t>(pixels.width) * pixels.height * 4) {
        return E_INVALIDARG;
    }
    const D2D1_BITMAP_PROPERTIES props =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    return target.CreateBitmap(D2D1::SizeU(pixels.width, pixels.height), pixels.bgra.data(), pixels.width * 4, props,
                               out);
}

HRESULT loadImageFileBitmap(const std::wstring& path, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out) {
    return decodeIntoBitmap(&decodeImageFile, path, target, width, height, out);
}

HRESULT loadShellIconBitmap(const std::wstring& text, ID2D1RenderTarget* target, uint32_t width, uint32_t height,
                            ID2D1Bitmap** out) {
    return decodeIntoBitmap(&decodeShellIcon, text, target, width, height, out);
}

bool contentCoverage(IWICBitmap* bitmap, float threshold) {
    UINT width = 0;
    UINT height = 0;
    // A missing or empty bitmap is the one case that reports false without looking at pixels; the
    // failures below report true, so that an unreadable icon is kept.
    if (bitmap == nullptr || FAILED(bitmap->GetSize(&width, &height)) || width == 0 || height == 0) return false;
    const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    if (FAILED(bitmap->Lock(&whole, WICBitmapLockRead, &lock))) return true;
    UINT size = 0;
    BYTE* data = nullptr;
    UINT stride = 0;
    if (FAILED(lock->GetDataPointer(&size, &data)) || data == nullptr || FAILED(lock->GetStride(&stride))) return true;
    // Only 4-byte pixels can be read; anything else counts as unreadable.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    // The last row may lack the padding up to the stride, so only its pixel bytes are required.
    if (stride < rowBytes || size < static_cast<uint64_t>(stride) * (height - 1) + rowBytes) return true;

    UINT minX = width, minY = height, maxX = 0, maxY = 0;
    bool any = false;
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = data + static_cast<size_t>(stride) * y;
        for (UINT x = 0; x < width; ++x) {
            // The fourth byte is alpha; a value of exactly 32 still counts as invisible, which
            // keeps faint shadows from widening the box.
            if (row[x * 4 + 3] <= 32) continue;
            any = true;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // Without a visible pixel the bounds still hold their start values, and the unsigned maxX -
    // minX below would wrap to a huge width.
    if (!any) return true;
    const float boxWidth = static_cast<float>(maxX - minX + 1) / static_cast<float>(width);
    const float boxHeight = static_cast<float>(maxY - minY + 1) / static_cast<float>(height);
    // One long side is enough: a box of 20 x 200 in 256 x 256 spans 0.08 by 0.78 and passes 0.35,
    // so narrow icons are not taken for small ones.
    return std::max(boxHeight, boxWidth) >= threshold;
}

uint64_t iconDecodeCount() {
    return decodeCount.load();
}
