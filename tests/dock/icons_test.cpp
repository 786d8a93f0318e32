/*
 * Checks how the dock turns an item's text into an icon, from a file path or web address down to
 * the pixels drawn. PNG files are written to disk, decoded into pixel buffers, made into Direct2D
 * bitmaps, drawn on a canvas and read back. The shell loader is tried with programs, folders,
 * shell locations and web addresses, the last against a browser file and a registry association
 * set up for the test. Synthetic bitmaps then probe the rule that tells a full jumbo image from a
 * small icon in its corner.
 */
#include <gtest/gtest.h>

#include <shlwapi.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "dock/icons.h"
#include "support/test_support.h"
#include "wic_canvas.h"

namespace {

const Pixel kMagenta{255, 0, 255, 255};  // straight BGRA
const wchar_t kNotepad[] = L"C:\\windows\\system32\\notepad.exe";

class Icons : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test draws on a canvas that was
    // not made.
    void SetUp() override { ASSERT_TRUE(canvas.ok()); }

    ID2D1RenderTarget* target() { return &canvas.target(); }

    // The bitmap's centre pixel as drawn onto the canvas.
    Pixel centreOf(ID2D1Bitmap* bitmap) {
        const D2D1_SIZE_U size = bitmap->GetPixelSize();
        // One canvas serves all draws of a test. Without the clear, a bitmap that drew nothing
        // would leave the previous case's magenta to be read.
        canvas.draw([&](ID2D1RenderTarget& t) {
            t.Clear(D2D1::ColorF(0, 0, 0, 0));
            t.DrawBitmap(bitmap, D2D1::RectF(0, 0, static_cast<float>(size.width), static_cast<float>(size.height)));
        });
        return canvas.at(size.width / 2, size.height / 2);
    }

    TempFolder dir;
    WicCanvas canvas{256, 256};
};

// A decoded picture's centre pixel as stored.
Pixel storedCentre(const IconPixels& pixels) {
    // Rows are read as tightly packed, four bytes to a pixel: for 54 x 54 the centre is at (27 x
    // 54 + 27) x 4 = 5940.
    const size_t at = (static_cast<size_t>(pixels.height / 2) * pixels.width + pixels.width / 2) * 4;
    return Pixel{pixels.bgra[at], pixels.bgra[at + 1], pixels.bgra[at + 2], pixels.bgra[at + 3]};
}

std::optional<IconPixels> decodeAt(const std::wstring& text, int32_t iconSize) {
    return decodeIcon(imagingFactory(), text, iconPixelSize(iconSize, 96.0f));
}

// The null check returns from this helper only and the calling test goes on, so a caller that uses
// the bitmap afterwards has to check it itself.
void expectSize(ID2D1Bitmap* bitmap, uint32_t width, uint32_t height) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelSize().width, width);
    EXPECT_EQ(bitmap->GetPixelSize().height, height);
}

TEST(IconSize, OneAndAHalfIconsAtTheTargetDpiAtLeast32) {
    struct Case {
        int32_t iconSize;
        float dpi;
        uint32_t pixels;
    };
    // The size is iconSize x 1.5 x dpi / 96, but at least 32: 36 at 144 DPI gives 81, while 16
    // would give 24 and is raised. 22 is the first whole size past the floor at 96 DPI, with 33.
    // Zero and negative sizes get the floor too.
    const Case cases[] = {{16, 96, 32}, {36, 96, 54},  {128, 96, 192}, {21, 96, 32},
                          {22, 96, 33}, {36, 144, 81}, {0, 96, 32},    {-40, 96, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconSize);
        EXPECT_EQ(iconPixelSize(c.iconSize, c.dpi), c.pixels);
    }
}

TEST_F(Icons, PngIsDecodedAtTheCachedSize) {
    ASSERT_TRUE(writeSolidPng(dir.path(L"icon.png"), 80, 60, kMagenta));
    // A capital extension has to count as PNG as well; with a shell icon in its place the centre
    // colour below would not match.
    const std::wstring upper = dir.path(L"ICON-UPPER.PNG");
    ASSERT_TRUE(writeSolidPng(upper, 80, 60, kMagenta));
    struct Case {
        std::wstring text;
        int32_t iconSize;
        uint32_t pixels;
    };
    const Case cases[] = {{dir.path(L"icon.png"), 16, 32},
                          {dir.path(L"icon.png"), 36, 54},
                          {dir.path(L"icon.png"), 128, 192},
                          {upper, 36, 54}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text) + " at " + std::to_string(c.iconSize));
        const std::optional<IconPixels> pixels = decodeAt(c.text, c.iconSize);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.pixels);
        EXPECT_EQ(pixels->height, c.pixels);
        // Its own pixels, not the shell's picture of a PNG file.
        EXPECT_TRUE(closeTo(storedCentre(*pixels), premultiplied(1, 0, 1, 1)));
        // The same pixels make the bitmap that is drawn.
        ComPtr<ID2D1Bitmap> bitmap;
        ASSERT_HRESULT_SUCCEEDED(bitmapFromPixels(*target(), *pixels, &bitmap));
        expectSize(bitmap.Get(), c.pixels, c.pixels);
        EXPECT_TRUE(closeTo(centreOf(bitmap.Get()), premultiplied(1, 0, 1, 1)));
    }
}

TEST_F(Icons, RelativeTextIsFoundNextToTheProgram) {
    // The process id keeps two runs at once from sharing a file.
    const std::wstring relative =
        L"resources\\icons\\apps\\tavlo-icons-test-" + std::to_wstring(GetCurrentProcessId()) + L".png";
    const std::wstring absolute = programFolder() + relative;
    ASSERT_TRUE(createFolders(programFolder() + L"resources\\icons\\apps"));
    ASSERT_TRUE(writeSolidPng(absolute, 16, 16, kMagenta));
    const std::optional<IconPixels> pixels = decodeAt(relative, 36);
    // Deleted before the checks, because an ASSERT that fails returns at once and would leave the
    // file next to the program.
    DeleteFileW(absolute.c_str());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 54u);
    EXPECT_TRUE(closeTo(storedCentre(*pixels), premultiplied(1, 0, 1, 1)));
}

TEST_F(Icons, MissingOrUndecodableFiles) {
    // A PNG that does not decode falls through to its shell icon; a missing file has none.
    const std::wstring broken = dir.write(L"broken.png", "not a png at all");
    const std::optional<IconPixels> shell = decodeAt(broken, 36);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->width, 54u);
    EXPECT_FALSE(decodeAt(dir.path(L"late.png"), 36));
    EXPECT_FALSE(decodeAt(L"", 36));
    EXPECT_FALSE(decodeIcon(nullptr, kNotepad, 54));

    // Read after the failed requests, so whatever they add does not matter. late.png failed a
    // moment ago and must decode now that it exists, so a failure is not remembered, and this one
    // success adds exactly one.
    const uint64_t before = iconDecodeCount();
    ASSERT_TRUE(writeSolidPng(dir.path(L"late.png"), 54, 54, kMagenta));
    EXPECT_TRUE(decodeAt(dir.path(L"late.png"), 36));
    EXPECT_EQ(iconDecodeCount(), before + 1);
}

TEST_F(Icons, ImageFileKeepsItsSizeOrIsStretchedToTheRequest) {
    const std::wstring path = dir.path(L"wide.png");
    ASSERT_TRUE(writeSolidPng(path, 20, 10, kMagenta));
    struct Case {
        uint32_t width, height, expectWidth, expectHeight;
    };
    // Both sides must be non-zero for a stretch: 30 x 30 ignores the 2:1 shape, while 40 x 0
    // counts as no size and keeps 20 x 10.
    const Case cases[] = {{0, 0, 20, 10}, {30, 30, 30, 30}, {40, 0, 20, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ComPtr<ID2D1Bitmap> bitmap;
        ASSERT_HRESULT_SUCCEEDED(loadImageFileBitmap(path, target(), c.width, c.height, &bitmap));
        expectSize(bitmap.Get(), c.expectWidth, c.expectHeight);
    }
    ComPtr<ID2D1Bitmap> none;
    EXPECT_TRUE(FAILED(loadImageFileBitmap(dir.path(L"missing.png"), target(), 0, 0, &none)));
    EXPECT_FALSE(none);
    EXPECT_EQ(loadImageFileBitmap(path, nullptr, 0, 0, &none), E_INVALIDARG);
    EXPECT_EQ(loadImageFileBitmap(path, target(), 0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(loadShellIconBitmap(kNotepad, nullptr, 0, 0, &none), E_INVALIDARG);
    EXPECT_EQ(loadShellIconBitmap(kNotepad, target(), 0, 0, nullptr), E_INVALIDARG);
}

TEST_F(Icons, ShellIconsOfProgramsFoldersAndShellLocations) {
    struct Case {
        std::wstring text;
        bool found;
    };
    const Case cases[] = {
        {kNotepad, true},
        {L"C:\\windows", true},
        {L"shell:RecycleBinFolder", true},
        {L"x shell:MyComputerFolder", true},
        {dir.path(L"nothing.exe"), false},
        {L"Shell:NoSuchFolderAnywhere", false},  // "shell:" only in exactly that case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        ComPtr<ID2D1Bitmap> bitmap;
        const HRESULT hr = loadShellIconBitmap(c.text, target(), 54, 54, &bitmap);
        EXPECT_EQ(SUCCEEDED(hr), c.found);
        if (c.found) {
            expectSize(bitmap.Get(), 54, 54);
        } else {
            // Failure has one code and leaves the output empty, so a caller may test either.
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_FALSE(bitmap);
        }
    }
    // Without a size the icon keeps its own: the jumbo or extra-large image.
    ComPtr<ID2D1Bitmap> own;
    ASSERT_HRESULT_SUCCEEDED(loadShellIconBitmap(kNotepad, target(), 0, 0, &own));
    const uint32_t edge = own->GetPixelSize().width;
    EXPECT_TRUE(edge == 256 || edge == 48 || edge == 32) << edge;
}

// An .html association of the machine's classes (where Wine looks for one),
// removed again at the end. Only made where none exists.
class HtmlAssociation {
public:
    // The extension names the class and the class holds the open command. The second write is
    // tried only if the first worked, so ok() stands for both.
    explicit HtmlAssociation(const std::wstring& program) {
        const std::wstring command = L"\"" + program + L"\" \"%1\"";
        ok_ = setDefault(L".html", L"TavloTest.html") && setDefault(L"TavloTest.html\\shell\\open\\command", command);
    }
    // Deletes the whole .html key, whoever made it, even if the constructor failed part way. Build
    // this only after browserRegistered() has returned false, as the web address test does.
    ~HtmlAssociation() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"TavloTest.html");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".html");
    }
    bool ok() const { return ok_; }

private:
    static bool setDefault(const wchar_t* key, const std::wstring& value) {
        // A null value name sets the key's default value. The size is in bytes with the
        // terminating null: 14 characters make (14 + 1) x 2 = 30.
        return RegSetKeyValueW(HKEY_CLASSES_ROOT, key, nullptr, REG_SZ, value.c_str(),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool ok_ = false;
};

bool browserRegistered() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    return SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".html", L"open", buffer, &length));
}

TEST_F(Icons, WebAddressTakesTheBrowserIcon) {
    wchar_t firefox[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%\\Mozilla Firefox\\firefox.exe", firefox, MAX_PATH);
    // Both conditions matter: an existing association would be deleted by HtmlAssociation, and a
    // real firefox.exe could supply the icon that the next two checks expect to be missing.
    if (browserRegistered() || fileExists(firefox)) GTEST_SKIP() << "this machine has a browser";

    ComPtr<ID2D1Bitmap> bitmap;
    EXPECT_EQ(loadShellIconBitmap(L"https://example.com/", target(), 54, 54, &bitmap), E_FAIL);
    EXPECT_FALSE(decodeAt(L"HTTPS://example.com/", 36));

    {
        // One of the fallback locations.
        ASSERT_TRUE(createFolders(std::wstring(firefox, PathFindFileNameW(firefox) - 1)));
        // TRUE makes the copy fail if the file exists, so the DeleteFileW below removes only the
        // copy made here.
        ASSERT_TRUE(CopyFileW(kNotepad, firefox, TRUE));
        const HRESULT hr = loadShellIconBitmap(L"http://example.com/", target(), 54, 54, &bitmap);
        // Not relative to the program folder: the address itself reaches the shell loader.
        const std::optional<IconPixels> decoded = decodeAt(L"HTTPS://example.com/", 36);
        // Removed before a check can return, and before the next block, where the association
        // alone is to supply the icon.
        DeleteFileW(firefox);
        EXPECT_HRESULT_SUCCEEDED(hr);
        expectSize(bitmap.Get(), 54, 54);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 54u);
    }
    {
        HtmlAssociation association(kNotepad);
        ASSERT_TRUE(association.ok());
        bitmap.Reset();
        EXPECT_HRESULT_SUCCEEDED(loadShellIconBitmap(L"https://example.com/", target(), 0, 0, &bitmap));
        EXPECT_TRUE(bitmap);
    }
}

struct Patch {
    // Right and bottom are exclusive: {0, 0, 32, 32} is 32 pixels each way.
    RECT box;
    BYTE alpha;
};

// A 256-pixel 32bppBGRA bitmap, clear but for the patches (later ones on top).
ComPtr<IWICBitmap> syntheticIcon(const std::vector<Patch>& patches) {
    constexpr UINT kSize = 256;
    std::vector<BYTE> pixels(kSize * kSize * 4, 0);
    for (const Patch& p : patches) {
        for (LONG y = p.box.top; y < p.box.bottom; ++y) {
            // Only the alpha byte, the fourth of each pixel, is set. A later patch replaces the
            // alpha instead of blending, so 33 over 32 gives 33.
            for (LONG x = p.box.left; x < p.box.right; ++x) pixels[(y * kSize + x) * 4 + 3] = p.alpha;
        }
    }
    ComPtr<IWICBitmap> bitmap;
    // WIC copies the buffer, so the vector may go out of scope. On failure the pointer stays null,
    // which the test asserts on.
    imagingFactory()->CreateBitmapFromMemory(kSize, kSize, GUID_WICPixelFormat32bppBGRA, kSize * 4,
                                             static_cast<UINT>(pixels.size()), pixels.data(), &bitmap);
    return bitmap;
}

TEST(Coverage, JumboImagesPaddingASmallIconFail) {
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        bool covers;
    };
    // What counts is the box around the pixels with alpha above 32, measured along its longer
    // side. The limit is 0.35 x 256 = 89.6: columns 10 to 99 span 90 and pass, rows 10 to 98 span
    // 89 and fail. Two single pixels in opposite corners span all 256, though the rest is clear.
    // An image with no visible pixel passes, unlike a null bitmap.
    const Case cases[] = {
        {"32-pixel icon in the corner", {{{0, 0, 32, 32}, 255}}, false},
        {"48-pixel icon in the corner", {{{0, 0, 48, 48}, 255}}, false},
        {"full icon", {{{0, 0, 256, 256}, 255}}, true},
        {"wide strip just reaching 35 %", {{{10, 100, 100, 110}, 255}}, true},
        {"tall strip just short of 35 %", {{{100, 10, 110, 99}, 255}}, false},
        {"two far corners span it all", {{{0, 0, 1, 1}, 255}, {{255, 255, 256, 256}, 255}}, true},
        {"faint pixels do not count", {{{0, 0, 256, 256}, 32}, {{0, 0, 32, 32}, 33}}, false},
        {"nothing visible", {{{0, 0, 256, 256}, 32}}, true},
        {"nothing at all", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IWICBitmap> bitmap = syntheticIcon(c.patches);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(contentCoverage(bitmap.Get(), 0.35f), c.covers);
    }
    EXPECT_FALSE(contentCoverage(nullptr, 0.35f));
}

}  // namespace
