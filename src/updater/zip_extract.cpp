#include "updater/zip_extract.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/text.h"
#include "updater/file_installer.h"

namespace {
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64Size = 56;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kMaxCommentSize = 65535;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// Bounded buffers: a large entry streams through them instead of being held in memory.
constexpr size_t kChunkSize = size_t{256} * 1024;

// kListFailed stands for a directory that cannot be relied on as a whole, kEntryFailed for a
// single entry that is refused or cannot be written.
const wchar_t kOpenArchiveFailed[] = L"无法打开 ZIP 文件";
const wchar_t kListFailed[] = L"无法获取 ZIP 文件列表";
const wchar_t kDestinationFailed[] = L"无法打开目标文件夹";
const wchar_t kEntryFailed[] = L"无法解压文件";
const wchar_t kCancelled[] = L"解压已取消";

// The upper half of code page 437, the encoding of names without the UTF-8 flag.
// Kept here so names do not depend on the machine's code pages.
const wchar_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Joins single bytes, so p needs no alignment and the host's byte order does not matter: 50 4B
// gives 0x4B50. The caller must have checked that enough bytes remain.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
uint64_t le64(const uint8_t* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// One item of the central directory. readDirectory fills everything but dataOffset, which stays 0
// until locateEntries has read the local header; extractFile must not run before that.
struct Entry {
    std::wstring relative;  // Windows path below the destination
    bool folder = false;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint64_t dataOffset = 0;  // from the local header
};

// Positional reads of the whole archive file through a handle the caller keeps open.
class ArchiveFile {
public:
    // Borrows the handle: it is not closed here and must outlive this object. Both null and
    // INVALID_HANDLE_VALUE are refused. The size is taken once, and every later range check is
    // made against it.
    bool open(HANDLE file) {
        file_ = file;
        LARGE_INTEGER size{};
        if (file_ == INVALID_HANDLE_VALUE || !file_ || !GetFileSizeEx(file_, &size)) return false;
        size_ = static_cast<uint64_t>(size.QuadPart);
        return true;
    }
    uint64_t size() const { return size_; }
    // Reads exactly n bytes at offset.
    bool readAt(uint64_t offset, void* buffer, size_t n) const {
        // Compared by subtraction because offset + n could wrap around for a huge offset taken
        // from the archive. With n of 0 the read succeeds without touching the buffer.
        if (offset > size_ || n > size_ - offset) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        while (n > 0) {
            // The position travels with each read, split into two 32-bit halves, so no earlier
            // read or seek on the handle influences where this one starts.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
            DWORD got = 0;
            // A read of zero bytes means the end of the file was met early. Without this test the
            // loop would never finish.
            if (!ReadFile(file_, out, want, &got, &at) || got == 0) return false;
            out += got;
            offset += got;
            n -= got;
        }
        return true;
    }

private:
    HANDLE file_ = nullptr;
    uint64_t size_ = 0;
};

// Where the central directory lies, with offset counted from the start of the file. After
// readDirectoryPlace succeeds the range lies within the file, and entries is small enough for its
// size.
struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
};

// Finds the end record, searching backwards over a possible comment.
bool findEndRecord(const ArchiveFile& archive, uint64_t& endOffset, std::vector<uint8_t>& record) {
    if (archive.size() < kEndSize) return false;
    // The end record is followed only by its comment, so the last 22 + 65535 = 65557 bytes are
    // enough to search. A shorter file is read whole.
    size_t tailSize = static_cast<size_t>(std::min<uint64_t>(archive.size(), kEndSize + kMaxCommentSize));
    uint64_t tailStart = archive.size() - tailSize;
    std::vector<uint8_t> tail(tailSize);
    if (!archive.readAt(tailStart, tail.data(), tailSize)) return false;
    // A record whose comment reaches exactly to the end of the file wins over a
    // signature that merely appears inside a comment; trailing bytes are tolerated.
    for (bool exact : {true, false}) {
        // Runs from the last position where a full record fits down to 0; the decrement inside the
        // condition lets the unsigned index reach 0 without wrapping.
        for (size_t i = tailSize - kEndSize + 1; i-- > 0;) {
            if (le32(&tail[i]) != kEndSig) continue;
            // Record plus comment. In a 1000-byte file with a 5-byte comment the record starts at
            // 973, and 22 + 5 equals 1000 - 973, so the exact pass accepts it. The second pass
            // refuses only a comment that would run past the end of the file.
            size_t length = kEndSize + le16(&tail[i + 20]);
            if (exact ? length != tailSize - i : length > tailSize - i) continue;
            endOffset = tailStart + i;
            record.assign(tail.begin() + static_cast<ptrdiff_t>(i),
                          tail.begin() + static_cast<ptrdiff_t>(i + kEndSize));
            return true;
        }
    }
    return false;
}

// Reads the directory's place from the end record, or from the ZIP64 end
// record when its locator sits right before. Archives split over disks are refused.
bool readDirectoryPlace(const ArchiveFile& archive, uint64_t endOffset, const std::vector<uint8_t>& end,
                        Directory& directory) {
    // The directory has to end at or before this point: the end record, or the ZIP64 end record
    // once one is found.
    uint64_t recordsEnd = endOffset;
    uint32_t disk = le16(&end[4]);
    uint32_t directoryDisk = le16(&end[6]);
    uint64_t entriesHere = le16(&end[8]);
    directory.entries = le16(&end[10]);
    directory.size = le32(&end[12]);
    directory.offset = le32(&end[16]);

    uint8_t locator[kEnd64LocatorSize];
    if (endOffset >= kEnd64LocatorSize && archive.readAt(endOffset - kEnd64LocatorSize, locator, sizeof locator) &&
        le32(locator) == kEnd64LocatorSig) {
        uint64_t end64Offset = le64(&locator[8]);
        uint8_t end64[kEnd64Size];
        // The ZIP64 end record must be on disk 0, and the total number of disks may be given as 0
        // or 1.
        if (le32(&locator[4]) != 0 || le32(&locator[16]) > 1) return false;
        // The record must start no later than its locator. Once a locator is present a bad record
        // fails the archive; there is no falling back to the 16- and 32-bit values.
        if (end64Offset > endOffset - kEnd64LocatorSize || !archive.readAt(end64Offset, end64, sizeof end64) ||
            le32(end64) != kEnd64Sig) {
            return false;
        }
        recordsEnd = end64Offset;
        disk = le32(&end64[16]);
        directoryDisk = le32(&end64[20]);
        entriesHere = le64(&end64[24]);
        directory.entries = le64(&end64[32]);
        directory.size = le64(&end64[40]);
        directory.offset = le64(&end64[48]);
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != directory.entries) return false;
    // The offset is tested first so that the subtraction cannot wrap.
    if (directory.offset > recordsEnd || directory.size > recordsEnd - directory.offset) return false;
    // Each entry takes at least 46 bytes, so a directory of 100 bytes can hold 2 entries at most.
    // This keeps an invented count from driving the loop in readDirectory.
    return directory.entries <= directory.size / kCentralHeaderSize;
}

// Without the UTF-8 flag each byte becomes one character: 0x81 is entry 1 of the table, 0x00FC. An
// empty name passes here and is refused later by zipEntryPath.
bool decodeName(const uint8_t* bytes, size_t n, bool utf8, std::wstring& name) {
    name.clear();
    if (n == 0) return true;
    if (!utf8) {
        for (size_t i = 0; i < n; ++i)
            name += bytes[i] < 0x80 ? static_cast<wchar_t>(bytes[i]) : kCp437High[bytes[i] - 0x80];
        return true;
    }
    // The first call measures, the second converts. MB_ERR_INVALID_CHARS makes malformed UTF-8
    // fail instead of being replaced, so a file is not written under an altered name.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                     static_cast<int>(n), nullptr, 0);
    if (length <= 0) return false;
    name.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), static_cast<int>(n),
                               name.data(), length) == length;
}

// Replaces the 32-bit fields marked as 0xFFFFFFFF by the values of the ZIP64 extra field.
bool applyZip64Extra(const uint8_t* extra, size_t n, uint32_t size32, uint32_t compressed32, uint32_t offset32,
                     Entry& entry) {
    bool needSize = size32 == 0xFFFFFFFF, needCompressed = compressed32 == 0xFFFFFFFF,
         needOffset = offset32 == 0xFFFFFFFF;
    if (!needSize && !needCompressed && !needOffset) return true;
    // Walks the blocks of the extra field, each with a 2-byte id and a 2-byte length before its
    // data. A block that claims more than is left ends the walk, and the function then returns
    // false because a needed value is missing.
    for (size_t at = 0; at + 4 <= n;) {
        uint16_t id = le16(extra + at);
        uint16_t length = le16(extra + at + 2);
        if (at + 4 + length > n) break;
        if (id == kZip64ExtraId) {
            const uint8_t* field = extra + at + 4;
            size_t used = 0;
            auto take = [&](uint64_t& value) {
                if (used + 8 > length) return false;
                value = le64(field + used);
                used += 8;
                return true;
            };
            // The values have no labels: they stand in the order size, compressed size, offset,
            // and only those marked in the header are expected. If just the offset is marked, the
            // first 8 bytes are the offset. Changing the order of these calls would mix the values
            // up.
            return (!needSize || take(entry.size)) && (!needCompressed || take(entry.compressedSize)) &&
                   (!needOffset || take(entry.localOffset));
        }
        at += 4 + length;
    }
    return false;
}

// BadList ends the reading at once, since the position of the next record is no longer known.
// BadEntry is remembered while reading goes on, and a later BadList takes its place.
enum class ReadResult { Ok, BadList, BadEntry };

ReadResult readDirectory(const ArchiveFile& archive, const Directory& place, std::vector<Entry>& entries) {
    std::vector<uint8_t> bytes(static_cast<size_t>(place.size));
    if (!archive.readAt(place.offset, bytes.data(), bytes.size())) return ReadResult::BadList;
    ReadResult result = ReadResult::Ok;
    size_t at = 0;
    for (uint64_t i = 0; i < place.entries; ++i) {
        if (bytes.size() - at < kCentralHeaderSize) return ReadResult::BadList;
        const uint8_t* h = &bytes[at];
        if (le32(h) != kCentralHeaderSig) return ReadResult::BadList;
        size_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
        if (bytes.size() - at - kCentralHeaderSize < nameLength + extraLength + commentLength)
            return ReadResult::BadList;
        const uint8_t* name = h + kCentralHeaderSize;
        Entry entry;
        entry.flags = le16(h + 8);
        entry.method = le16(h + 10);
        entry.crc = le32(h + 16);
        uint32_t compressed32 = le32(h + 20), size32 = le32(h + 24), offset32 = le32(h + 42);
        entry.compressedSize = compressed32;
        entry.size = size32;
        entry.localOffset = offset32;
        if (!applyZip64Extra(name + nameLength, extraLength, size32, compressed32, offset32, entry))
            return ReadResult::BadList;
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;

        // A bad entry fails the extraction, but only after the whole list has been read.
        std::wstring decoded;
        const bool badName = !decodeName(name, nameLength, (entry.flags & kFlagUtf8) != 0, decoded) ||
                             !zipEntryPath(decoded, entry.relative, entry.folder);
        if (badName || (!entry.folder && ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
                                          (entry.method != kMethodStored && entry.method != kMethodDeflated) ||
                                          (entry.method == kMethodStored && entry.compressedSize != entry.size)))) {
            result = ReadResult::BadEntry;
        }
        entries.push_back(std::move(entry));
    }
    return result;
}

// The first call returns the length with the terminating null, the second without it: "C:\a" gives
// 5, then 4. A second result that is not smaller means the path did not fit. Any failure returns
// an empty string.
std::wstring fullPathOf(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

// The platform's own reading of the joined path must stay below the destination.
bool staysInside(const std::wstring& destination, const std::wstring& relative) {
    std::wstring full = fullPathOf(destination + L"\\" + relative);
    // The closing backslash belongs to the comparison: with "C:\app\" as base, "C:\app2\x" does
    // not match. The comparison ignores case, and the longer full path ensures that a name remains
    // below the folder.
    std::wstring base = destination + L"\\";
    return full.size() > base.size() && CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(),
                                                             static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

bool writeAll(HANDLE file, const uint8_t* data, size_t n) {
    while (n > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, static_cast<DWORD>(n), &written, nullptr) || written == 0) {
            noteLastError(L"write an extracted file");
            return false;
        }
        data += written;
        n -= written;
    }
    return true;
}

// An empty callback means the extraction cannot be cancelled.
bool wantsCancel(const ExtractCancel& cancel) {
    return cancel && cancel();
}

// crc is carried in and out, so the checksum runs across all chunks. False covers cancelling as
// well as read and write errors; extractZip tells them apart by asking the callback again.
bool copyStored(const ArchiveFile& archive, uint64_t dataOffset, const Entry& entry, HANDLE out, uint32_t& crc,
                const ExtractCancel& cancel) {
    std::vector<uint8_t> buffer(kChunkSize);
    for (uint64_t done = 0; done < entry.size;) {
        if (wantsCancel(cancel)) return false;
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkSize, entry.size - done));
        if (!archive.readAt(dataOffset + done, buffer.data(), n)) return false;
        crc = static_cast<uint32_t>(crc32(crc, buffer.data(), static_cast<uInt>(n)));
        if (!writeAll(out, buffer.data(), n)) return false;
        done += n;
    }
    return true;
}

bool inflateEntry(const ArchiveFile& archive, uint64_t dataOffset, const Entry& entry, HANDLE out, uint32_t& crc,
                  const ExtractCancel& cancel) {
    z_stream stream{};
    // Negative window bits select raw deflate, because ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    // Releases zlib's memory on every return below. It is declared after inflateInit2 has
    // succeeded, so a stream that was not set up is not ended.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    std::vector<uint8_t> input(kChunkSize), output(kChunkSize);
    uint64_t consumed = 0, produced = 0;
    for (;;) {
        if (wantsCancel(cancel)) return false;
        // Refilled only once empty, since next_in points into this buffer and a new read would
        // overwrite bytes not yet used. After the last chunk the loop still runs to collect
        // pending output: 600 KB of contents needs at least three rounds of 256 KB.
        if (stream.avail_in == 0 && consumed < entry.compressedSize) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkSize, entry.compressedSize - consumed));
            if (!archive.readAt(dataOffset + consumed, input.data(), n)) return false;
            consumed += n;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(n);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        int status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR here means the data ended before the stream did.
        if (status != Z_OK && status != Z_STREAM_END) return false;
        size_t n = output.size() - stream.avail_out;
        produced += n;
        // Checked before writing, so the file cannot grow beyond its declared size however far the
        // data would expand.
        if (produced > entry.size) return false;
        crc = static_cast<uint32_t>(crc32(crc, output.data(), static_cast<uInt>(n)));
        if (!writeAll(out, output.data(), n)) return false;
        if (status == Z_STREAM_END) return produced == entry.size;
    }
}

bool extractFile(const ArchiveFile& archive, const Entry& entry, const std::wstring& path,
                 const ExtractCancel& cancel) {
    const uint64_t dataOffset = entry.dataOffset;
    OwnedFile out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
        noteLastError(L"make " + path);
        return false;
    }
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    bool ok = true;
    if (entry.method == kMethodStored) {
        ok = copyStored(archive, dataOffset, entry, out.get(), crc, cancel);
    } else if (entry.compressedSize > 0 || entry.size > 0) {
        // Some writers store an empty deflated file without any deflate data.
        ok = inflateEntry(archive, dataOffset, entry, out.get(), crc, cancel);
    }
    ok = ok && crc == entry.crc;
    out.reset();
    // Never leave a truncated or corrupt file under its final name.
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

// Reads every entry's local header and checks that the entries lie one after another before the
// directory: no two share bytes (one stream under many names would be written many times over)
// and the declared sizes add up without overflow. False when the list is not like that.
bool locateEntries(const ArchiveFile& archive, const Directory& place, std::vector<Entry>& entries) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [local header, end of data)
    uint64_t declared = 0;
    for (Entry& entry : entries) {
        uint8_t local[kLocalHeaderSize];
        if (!archive.readAt(entry.localOffset, local, sizeof local) || le32(local) != kLocalHeaderSig) return false;
        // The lengths come from the local header because its extra field may differ from the one
        // in the directory. With a header at 0, a name of 8 bytes and no extra field, the data
        // starts at 30 + 8 = 38.
        entry.dataOffset = entry.localOffset + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
        if (entry.dataOffset > place.offset || entry.compressedSize > place.offset - entry.dataOffset) return false;
        spans.emplace_back(entry.localOffset, entry.dataOffset + entry.compressedSize);
        if (entry.size > UINT64_MAX - declared) return false;
        declared += entry.size;
    }
    // Once sorted by start, comparing neighbours is enough to find any overlap. The ends are
    // exclusive, so [0,100) and [100,150) may touch; gaps between entries are accepted.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return false;
    return true;
}

bool isReservedDeviceName(const std::wstring& part) {
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    // Only the part before the first dot counts, without trailing spaces: "nul.txt" becomes NUL
    // and "com1 .log" becomes COM1, both of which Windows can take for devices.
    std::wstring base = asciiUpper(part.substr(0, part.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (const wchar_t* device : kDevices)
        if (base == device) return true;
    // The superscript digits one to three name the same ports as 1 to 3.
    const bool portDigit = base.size() == 4 && ((base[3] >= L'1' && base[3] <= L'9') || base[3] == L'\u00B9' ||
                                                base[3] == L'\u00B2' || base[3] == L'\u00B3');
    return portDigit && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0);
}
}  // namespace

// Turns a name from the archive into a relative Windows path: "a//b/./c.txt" gives "a\b\c.txt".
// Absolute names are refused, as are colons, which would allow drive letters and alternate
// streams. After a false return, relative may hold a partial path and must not be used.
bool zipEntryPath(const std::wstring& name, std::wstring& relative, bool& isFolder) {
    relative.clear();
    isFolder = false;
    if (name.empty() || name[0] == L'/' || name[0] == L'\\') return false;
    for (wchar_t c : name)
        if (c < 0x20 || c == L':') return false;
    isFolder = name.back() == L'/' || name.back() == L'\\';

    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find_first_of(L"/\\", start);
        if (stop == std::wstring::npos) stop = name.size();
        std::wstring part = name.substr(start, stop - start);
        // Moved on before the continue below, or an empty part would repeat forever. At the last
        // part start becomes size + 1, which ends the loop; "docs/" therefore yields one empty
        // final part, which is skipped.
        start = stop + 1;
        if (part.empty() || part == L".") continue;
        // ".." and names such as "... " that the platform may read as a parent.
        if (part.find_first_not_of(L". ") == std::wstring::npos) return false;
        if (isReservedDeviceName(part)) return false;
        if (!relative.empty()) relative += L'\\';
        relative += part;
    }
    // A file needs a name; a folder entry for the destination itself is harmless.
    return isFolder || !relative.empty();
}

bool ZipExtractor::fail(const wchar_t* reason) {
    lastError_ = reason;
    return false;
}

bool ZipExtractor::extract(HANDLE archiveFile, const std::wstring& destFolder, const ExtractReporter& reporter,
                           const ExtractCancel& cancel) {
    lastError_.clear();
    // Absolute from here on: folder creation needs it, and the containment check compares against it.
    std::wstring destination = fullPathOf(destFolder);
    while (!destination.empty() && destination.back() == L'\\') destination.pop_back();
    if (!destination.empty()) createFolderTree(destination);

    ArchiveFile archive;
    uint64_t endOffset = 0;
    std::vector<uint8_t> end;
    if (!archive.open(archiveFile) || !findEndRecord(archive, endOffset, end)) return fail(kOpenArchiveFailed);

    DWORD attributes = destination.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(destination.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(kDestinationFailed);

    Directory place;
    std::vector<Entry> entries;
    if (!readDirectoryPlace(archive, endOffset, end, place)) return fail(kListFailed);
    ReadResult read = readDirectory(archive, place, entries);
    if (read == ReadResult::BadList) return fail(kListFailed);
    if (read == ReadResult::BadEntry) return fail(kEntryFailed);
    if (!locateEntries(archive, place, entries)) return fail(kListFailed);
    for (const auto& entry : entries) {
        if (!entry.relative.empty() && !staysInside(destination, entry.relative)) return fail(kEntryFailed);
    }

    int total = static_cast<int>(entries.size());
    for (int i = 0; i < total; ++i) {
        if (wantsCancel(cancel)) return fail(kCancelled);
        const Entry& entry = entries[static_cast<size_t>(i)];
        if (reporter) reporter(entry.relative, i, total);
        std::wstring path = entry.relative.empty() ? destination : destination + L"\\" + entry.relative;
        if (entry.folder) {
            if (!createFolderTree(path)) return fail(kEntryFailed);
            continue;
        }
        size_t slash = entry.relative.find_last_of(L'\\');
        if (slash != std::wstring::npos) createFolderTree(destination + L"\\" + entry.relative.substr(0, slash));
        if (!extractFile(archive, entry, path, cancel)) return fail(wantsCancel(cancel) ? kCancelled : kEntryFailed);
    }
    if (reporter) reporter(L"解压完成", total, total);
    return true;
}

bool ZipExtractor::extract(const std::wstring& zipPath, const std::wstring& destFolder,
                           const ExtractReporter& reporter) {
    OwnedFile file(CreateFileW(zipPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fail(kOpenArchiveFailed);
    return extract(file.get(), destFolder, reporter);
}
