#include "config/config_file.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "config/item_json.h"
#include "config/settings_fields.h"

namespace {

using Json = nlohmann::json;

// Any member of an unacceptable type ends the whole load.
struct BadDocument {};

const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Numbers that do not fit are held at the nearest end of the range rather than wrapped.
int32_t integerValue(const Json& value) {
    constexpr double kMin = static_cast<double>(INT32_MIN);
    constexpr double kMax = static_cast<double>(INT32_MAX);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        uint64_t n = value.get<uint64_t>();
        return n > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
    }
    if (value.is_number_integer()) {
        int64_t n = value.get<int64_t>();
        return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    }
    if (value.is_number_float()) {
        double n = std::trunc(value.get<double>());
        return n <= kMin ? INT32_MIN : n >= kMax ? INT32_MAX : static_cast<int32_t>(n);
    }
    throw BadDocument{};
}

// Held inside the float range: an infinity would be written as null and spoil the next load.
float floatValue(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
    if (!value.is_number()) throw BadDocument{};
    double n = value.get<double>();
    constexpr double kMax = static_cast<double>(FLT_MAX);
    return static_cast<float>(n < -kMax ? -kMax : n > kMax ? kMax : n);
}

bool boolValue(const Json& value) {
    if (!value.is_boolean()) throw BadDocument{};
    return value.get<bool>();
}

void readBool(const Json& object, const char* key, bool& field) {
    if (const Json* value = member(object, key)) field = boolValue(*value);
}

void readText(const Json& object, const char* key, std::wstring& field) {
    if (const Json* value = member(object, key)) {
        if (!value->is_string()) throw BadDocument{};
        field = toUtf16(value->get_ref<const std::string&>());
    }
}

// What a read could not take: a known member whose shape the model has no place
// for, or text after the document (`any`); members the model does not know, or a key
// given twice in one object (`unknown`). The load still returns what it read, but a
// save must not replace such a file without keeping its bytes.
struct SetAside {
    bool any = false;
    bool unknown = false;
};

// Notes any member of the object that is not one of `known`.
void noteUnknownMembers(const Json& object, std::initializer_list<std::string_view> known, SetAside& setAside) {
    if (setAside.unknown) return;
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            setAside.unknown = true;
            return;
        }
    }
}

RgbaColor colorValue(const Json& value, SetAside& setAside) {
    if (!value.is_array()) {
        setAside.any = true;
        return RgbaColor{1.0f, 1.0f, 1.0f, 1.0f};
    }
    float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    size_t index = 0;
    for (const Json& element : value) {
        float part = floatValue(element);
        if (index < 4) parts[index] = part;
        ++index;
    }
    if (index != 4) setAside.any = true;
    return index >= 4 ? RgbaColor{parts[0], parts[1], parts[2], parts[3]} : RgbaColor{1.0f, 1.0f, 1.0f, 1.0f};
}

bool isGroupType(const std::string& text) {
    return equalsAsciiNoCase(text, "group");
}

// Items nest one level: a top-level group holds members, and members are apps.
enum class ItemLevel { topLevel, member };

std::vector<DockItem> readItems(const Json& array, ItemLevel level, SetAside& setAside);

DockItem readItem(const Json& object, ItemLevel level, SetAside& setAside) {
    if (!object.is_object()) throw BadDocument{};
    noteUnknownMembers(object, {"builtinIcon", "children", "icon", "id", "name", "path", "type", "useRelativePath"},
                       setAside);
    DockItem item;
    item.name = L"App";
    readText(object, "builtinIcon", item.builtinIcon);
    readText(object, "icon", item.icon);
    readText(object, "id", item.id);
    readText(object, "name", item.name);
    if (const Json* type = member(object, "type")) {
        if (!type->is_string()) throw BadDocument{};
        item.type = isGroupType(type->get_ref<const std::string&>()) ? ItemType::group : ItemType::app;
    }
    if (item.type == ItemType::app) {
        readText(object, "path", item.path);
        readBool(object, "useRelativePath", item.useRelativePath);
    }
    const Json* children = member(object, "children");
    if (item.type == ItemType::group && level == ItemLevel::topLevel) {
        if (children && children->is_array()) {
            item.children = readItems(*children, ItemLevel::member, setAside);
        } else if (children) {
            setAside.any = true;
        }
    } else if (children && !(children->is_array() && children->empty())) {
        // Whatever lies below an app is never read as items, however deep a hand-made file nests it.
        setAside.any = true;
    }
    return item;
}

std::vector<DockItem> readItems(const Json& array, ItemLevel level, SetAside& setAside) {
    std::vector<DockItem> items;
    items.reserve(array.size());
    for (const Json& element : array) items.push_back(readItem(element, level, setAside));
    return items;
}

// The members of "dock" (dock true) or "style", as the table of settings lists them.
void readSettings(const Json& object, bool dock, DockConfig& config, SetAside& setAside) {
    if (!object.is_object()) throw BadDocument{};
    for (auto member = object.begin(); member != object.end() && !setAside.unknown; ++member) {
        bool known = false;
        for (const SettingField& field : settingFields()) {
            if (isDockSetting(field) != dock) continue;
            if (member.key() == field.key || (field.olderKey && member.key() == field.olderKey)) known = true;
        }
        if (!known) setAside.unknown = true;
    }
    for (const SettingField& field : settingFields()) {
        if (isDockSetting(field) != dock) continue;
        const Json* value = member(object, field.key);
        // Older documents used another name for the same switch.
        if (!value && field.olderKey) value = member(object, field.olderKey);
        if (!value) continue;
        visitSetting(field, config, [&](auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, int32_t>) {
                target = integerValue(*value);
            } else if constexpr (std::is_same_v<T, float>) {
                target = floatValue(*value);
            } else if constexpr (std::is_same_v<T, bool>) {
                target = boolValue(*value);
            } else {
                target = colorValue(*value, setAside);
            }
        });
    }
}

// The array at key, or nullptr; a member of another type is left out of the model.
const Json* arrayMember(const Json& object, const char* key, SetAside& setAside) {
    const Json* value = member(object, key);
    if (value && !value->is_array()) {
        setAside.any = true;
        return nullptr;
    }
    return value;
}

void readDocument(const Json& document, DockConfig& config, SetAside& setAside) {
    if (!document.is_object()) {
        setAside.any = true;
        return;
    }
    noteUnknownMembers(document, {"apps", "dock", "partitions", "style"}, setAside);
    if (const Json* dock = member(document, "dock")) readSettings(*dock, true, config, setAside);
    if (const Json* style = member(document, "style")) readSettings(*style, false, config, setAside);
    if (const Json* partitions = arrayMember(document, "partitions", setAside)) {
        for (const Json& element : *partitions) {
            if (!element.is_object()) throw BadDocument{};
            noteUnknownMembers(element, {"apps", "id", "name"}, setAside);
            Partition partition;
            readText(element, "id", partition.id);
            readText(element, "name", partition.name);
            if (const Json* apps = arrayMember(element, "apps", setAside)) {
                partition.apps = readItems(*apps, ItemLevel::topLevel, setAside);
            }
            config.partitions.push_back(std::move(partition));
        }
    }
    // Documents from before partitions kept one flat list; later ones keep a copy of the items there.
    const Json* apps = arrayMember(document, "apps", setAside);
    if (config.partitions.empty() && apps) {
        config.partitions.push_back(
            Partition{kDefaultPartitionId, kDefaultPartitionName, readItems(*apps, ItemLevel::topLevel, setAside)});
    }
}

Json colorJson(const RgbaColor& color) {
    // Widened first, so the file shows the float's exact double value.
    return Json::array({static_cast<double>(color.r), static_cast<double>(color.g), static_cast<double>(color.b),
                        static_cast<double>(color.a)});
}

}  // namespace

Json itemJson(const DockItem& item) {
    Json object = Json::object();
    if (!item.builtinIcon.empty()) object["builtinIcon"] = toUtf8(item.builtinIcon);
    if (item.type == ItemType::group) {
        Json children = Json::array();
        for (const DockItem& child : item.children) children.push_back(itemJson(child));
        object["children"] = std::move(children);
    }
    object["icon"] = toUtf8(item.icon);
    object["id"] = toUtf8(item.id);
    object["name"] = toUtf8(item.name);
    if (item.type == ItemType::app) {
        object["path"] = toUtf8(item.path);
        object["useRelativePath"] = item.useRelativePath;
    }
    object["type"] = item.type == ItemType::group ? "group" : "app";
    return object;
}

namespace {

Json itemsJson(const std::vector<DockItem>& items) {
    Json array = Json::array();
    for (const DockItem& item : items) array.push_back(itemJson(item));
    return array;
}

// Every member of "dock" (dock true) or "style", as the table of settings lists them.
Json settingsJson(const DockConfig& config, bool dock) {
    Json object = Json::object();
    for (const SettingField& field : settingFields()) {
        if (isDockSetting(field) != dock) continue;
        if (!field.writtenAtDefault && holdsDefault(field, config)) continue;
        visitSetting(field, config, [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RgbaColor>) {
                object[field.key] = colorJson(value);
            } else if constexpr (std::is_same_v<T, float>) {
                object[field.key] = static_cast<double>(value);  // the float's exact double value
            } else {
                object[field.key] = value;
            }
        });
    }
    return object;
}

Json documentJson(const DockConfig& config) {
    Json partitions = Json::array();
    for (const Partition& partition : config.partitions) {
        partitions.push_back(
            {{"apps", itemsJson(partition.apps)}, {"id", toUtf8(partition.id)}, {"name", toUtf8(partition.name)}});
    }
    return Json{{"apps", itemsJson(config.apps)},
                {"dock", settingsJson(config, true)},
                {"partitions", std::move(partitions)},
                {"style", settingsJson(config, false)}};
}

// The document as the file holds it: four-space indent, raw UTF-8, CRLF line ends, no final line break.
std::string documentText(const DockConfig& config) {
    std::string text = documentJson(config).dump(4, ' ', false, Json::error_handler_t::replace);
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') lines.push_back('\r');
        lines.push_back(c);
    }
    return lines;
}

// The DOM parser that also notes a key given twice in one object: the model would keep
// only the last one, and the file's other value would be lost without a trace.
class DocumentParser : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit DocumentParser(Json& document) : json_sax_dom_parser(document) {}

    bool start_object(std::size_t length) {
        keys_.emplace_back();
        return json_sax_dom_parser::start_object(length);
    }
    bool key(Json::string_t& name) {
        if (!keys_.back().insert(name).second) repeatedKey_ = true;
        return json_sax_dom_parser::key(name);
    }
    bool end_object() {
        keys_.pop_back();
        return json_sax_dom_parser::end_object();
    }
    bool repeatedKey() const { return repeatedKey_; }

private:
    std::vector<std::set<std::string>> keys_;
    bool repeatedKey_ = false;
};

uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull) {
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

uint64_t fileSize(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// A file too large to read is known by its size and last write time instead of its bytes.
FileFingerprint largeFileFingerprint(HANDLE file) {
    FileFingerprint print;
    print.size = fileSize(file);
    FILETIME written{};
    GetFileTime(file, nullptr, nullptr, &written);
    print.hash = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return print;
}

OwnedFile openForReading(const std::wstring& path) {
    return OwnedFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool lockedError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool readFrom(HANDLE file, std::string& bytes, uint64_t size) {
    bytes.assign(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

// The file's bytes when it can be read and is not too large.
enum class BytesRead { read, missing, locked, failed, tooLarge };

BytesRead readFileBytes(const std::wstring& path, std::string& bytes, FileFingerprint& print) {
    print = FileFingerprint{};
    OwnedFile file = openForReading(path);
    if (!file) {
        const DWORD error = GetLastError();
        if (lockedError(error)) {
            print.locked = true;
            return BytesRead::locked;
        }
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? BytesRead::missing : BytesRead::failed;
    }
    if (fileSize(file.get()) > kMaxConfigBytes) {
        print = largeFileFingerprint(file.get());
        return BytesRead::tooLarge;
    }
    if (!readFrom(file.get(), bytes, fileSize(file.get()))) return BytesRead::failed;
    print = bytesFingerprint(bytes);
    return BytesRead::read;
}

bool writeWholeFile(const std::wstring& path, std::string_view bytes, DWORD disposition = CREATE_ALWAYS) {
    auto failed = [&path] {
        noteLastError(L"write " + path);
        return false;
    };
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failed();
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written != chunk) return failed();
        done += written;
    }
    // On the disk before it takes the old file's place.
    if (!FlushFileBuffers(file.get())) return failed();
    return true;
}

// Text after the first complete value is not read; whitespace is not content.
bool contentAfter(const std::string& bytes, std::istream& stream) {
    const std::streampos end = stream.tellg();  // -1 once everything was consumed
    if (end == std::streampos(-1)) return false;
    return bytes.find_first_not_of(" \t\r\n", static_cast<size_t>(end)) != std::string::npos;
}

// What a save must keep of the file it replaces.
enum class Keep { nothing, broken, unknown };

struct FileContent {
    ConfigFileState state = ConfigFileState::missing;
    Keep keep = Keep::nothing;
    FileFingerprint print;
    bool bytesRead = false;  // `bytes` holds the whole file
    std::string bytes;
};

FileContent readContent(const std::wstring& path, DockConfig* config) {
    FileContent content;
    switch (readFileBytes(path, content.bytes, content.print)) {
        case BytesRead::missing:
            // A save of ours is in the moment between setting the old file aside and putting
            // the new one in its place.
            if (GetFileAttributesW((path + L".previous").c_str()) != INVALID_FILE_ATTRIBUTES) {
                content.state = ConfigFileState::locked;
                content.print.locked = true;
            }
            return content;
        case BytesRead::locked:
            content.state = ConfigFileState::locked;
            return content;
        case BytesRead::tooLarge:
        case BytesRead::failed:
            content.state = ConfigFileState::unreadable;
            content.keep = Keep::broken;
            return content;
        case BytesRead::read:
            content.bytesRead = true;
            break;
    }
    content.state = ConfigFileState::unreadable;
    content.keep = Keep::broken;
    try {
        // The parser keeps its own stack of open containers, so any depth parses; only the
        // reading below has to stop where the model does.
        Json document;
        DocumentParser parser(document);
        std::istringstream stream(content.bytes);
        // Not strict about the end: text after the first complete value is ignored.
        if (!Json::sax_parse(stream, &parser, nlohmann::detail::input_format_t::json, false)) return content;
        SetAside setAside;
        setAside.any = contentAfter(content.bytes, stream);
        setAside.unknown = parser.repeatedKey();
        DockConfig working;
        readDocument(document, working, setAside);
        normalize(working);
        if (config) *config = std::move(working);
        content.state = ConfigFileState::whole;
        content.keep = setAside.any ? Keep::broken : setAside.unknown ? Keep::unknown : Keep::nothing;
    } catch (...) {
    }
    return content;
}

std::wstring keptCopyPrefix(const std::wstring& path, Keep keep) {
    return path + (keep == Keep::unknown ? L".unknown-" : L".broken-");
}

std::wstring folderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Whether two files hold the same bytes, read a piece at a time.
bool sameFileContent(const std::wstring& a, const std::wstring& b) {
    OwnedFile first = openForReading(a);
    OwnedFile second = openForReading(b);
    if (!first || !second || fileSize(first.get()) != fileSize(second.get())) return false;
    std::string left(1u << 16, '\0');
    std::string right(1u << 16, '\0');
    for (;;) {
        DWORD gotLeft = 0;
        DWORD gotRight = 0;
        if (!ReadFile(first.get(), left.data(), static_cast<DWORD>(left.size()), &gotLeft, nullptr) ||
            !ReadFile(second.get(), right.data(), static_cast<DWORD>(right.size()), &gotRight, nullptr))
            return false;
        if (gotLeft != gotRight || left.compare(0, gotLeft, right, 0, gotRight) != 0) return false;
        if (gotLeft == 0) return true;
    }
}

// True when some earlier kept copy already holds exactly the file's bytes.
bool alreadyKept(const std::wstring& path, const std::wstring& prefix) {
    const std::wstring folder = folderOf(prefix);
    WIN32_FIND_DATAW found{};
    OwnedFind search(FindFirstFileW((prefix + L"*").c_str(), &found));
    if (!search) return false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (sameFileContent(folder + found.cFileName, path)) return true;
    } while (FindNextFileW(search.get(), &found));
    return false;
}

// Keeps the file's bytes beside it before a save replaces them; `source` is the file itself
// (a link's target), `path` the name the copy is made after. A copy that could not be
// written whole is removed again: half a copy would pass for the user's file.
bool keepCopy(const std::wstring& source, const std::wstring& path, Keep keep, const FileContent& content) {
    const std::wstring prefix = keptCopyPrefix(path, keep);
    if (alreadyKept(source, prefix)) return true;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64] = {};
    swprintf(stamp, 64, L"%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond);
    const std::wstring base = prefix + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::wstring name = attempt == 1 ? base : base + L"-" + std::to_wstring(attempt);
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        // What was read is written as it was; a file too large to read is copied by the system.
        const bool copied = content.bytesRead ? writeWholeFile(name, content.bytes, CREATE_NEW)
                                              : CopyFileW(source.c_str(), name.c_str(), TRUE) != 0;
        if (copied) return true;
        if (!content.bytesRead) noteLastError(betweenPaths(L"copy", source, name));
        DeleteFileW(name.c_str());
        return false;
    }
    return false;
}

// The file a path names: a link's target, so that a save replaces the target and not the link.
std::wstring fileBehind(const std::wstring& path) {
    OwnedFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0 || length >= final.size()) return path;
    final.resize(length);
    // "\\?\C:\..." is a plain drive path; "\\?\UNC\server\..." a share.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final.substr(8);
    if (final.rfind(L"\\\\?\\", 0) == 0) final.erase(0, 4);
    return equalsAsciiNoCase(final, path) ? path : final;
}

// Renames the file behind the handle; `replace` lets it take the place of a file of that name.
bool renameHandle(HANDLE file, const std::wstring& name, bool replace) {
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

bool existsError(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Puts the new file in the old one's place without ever writing over someone else's: the old
// file is opened so that nobody may write or rename it, checked against `expected` (when
// given), renamed aside, and only then does the new file take the name, without replacing
// anything, so that a file someone made in that moment stays. A reader that holds the old
// file open against this (a scanner, an editor) is waited for a little.
SaveResult swapIn(const std::wstring& temporary, const std::wstring& target, const FileFingerprint* expected) {
    constexpr int kAttempts = 5;
    constexpr DWORD kPauseMs = 20;
    const std::wstring aside = target + L".previous";
    for (int attempt = 1;; ++attempt) {
        OwnedFile old(CreateFileW(target.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!old) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                if (expected && *expected != FileFingerprint{}) return SaveResult::changedMeanwhile;
                if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return SaveResult::saved;
                if (existsError(GetLastError())) return SaveResult::changedMeanwhile;
                noteLastError(betweenPaths(L"move", temporary, target));
                return SaveResult::failed;
            }
            if (!lockedError(error) && error != ERROR_ACCESS_DENIED) {
                noteFailure(L"open " + target + L" to replace it", error);
                return SaveResult::failed;
            }
            if (attempt == kAttempts) return SaveResult::busy;
            Sleep(kPauseMs);
            continue;
        }
        if (expected) {
            std::string bytes;
            const uint64_t size = fileSize(old.get());
            const FileFingerprint now =
                size > kMaxConfigBytes
                    ? largeFileFingerprint(old.get())
                    : (readFrom(old.get(), bytes, size) ? bytesFingerprint(bytes) : FileFingerprint{});
            if (now != *expected) return SaveResult::changedMeanwhile;
        }
        if (!renameHandle(old.get(), aside, true)) {
            noteLastError(L"rename " + target + L" aside");
            return SaveResult::failed;
        }
        const bool placed = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!placed && !existsError(GetLastError())) {
            noteLastError(betweenPaths(L"move", temporary, target));
            renameHandle(old.get(), target, false);  // the old file goes back
            return SaveResult::failed;
        }
        // Placed, or someone made a new file in that moment (theirs stays): the old one goes.
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(old.get(), FileDispositionInfo, &gone, sizeof gone);
        old.reset();
        DeleteFileW(aside.c_str());
        return placed ? SaveResult::saved : SaveResult::changedMeanwhile;
    }
}

SaveResult saveDocument(const DockConfig& config, const std::wstring& path, const FileFingerprint* expected,
                        FileFingerprint* written, std::wstring_view temporarySuffix) {
    try {
        DockConfig copy = config;
        normalize(copy);
        const std::string text = documentText(copy);

        const std::wstring target = fileBehind(path);
        const FileContent before = readContent(target, nullptr);
        if (expected && before.print != *expected) return SaveResult::changedMeanwhile;
        // Bytes that cannot be read cannot be kept either.
        if (before.state == ConfigFileState::locked) return SaveResult::busy;
        // A file that would lose something is kept before it is replaced.
        if (before.keep != Keep::nothing && !keepCopy(target, path, before.keep, before)) return SaveResult::failed;

        // Written beside the old file and swapped in at once, so no reader ever sees half a document.
        const std::wstring temporary = target + std::wstring(temporarySuffix);
        if (!writeWholeFile(temporary, text)) {
            DeleteFileW(temporary.c_str());
            return SaveResult::failed;
        }
        // A write of someone else's that landed meanwhile, or is under way, stays.
        const SaveResult swapped = swapIn(temporary, target, expected);
        if (swapped != SaveResult::saved) {
            DeleteFileW(temporary.c_str());
            return swapped;
        }
        if (written) *written = bytesFingerprint(text);
        return SaveResult::saved;
    } catch (...) {
        noteException(L"save " + path);
        return SaveResult::failed;
    }
}

}  // namespace

FileFingerprint bytesFingerprint(std::string_view bytes) {
    FileFingerprint print;
    print.readable = true;
    print.size = bytes.size();
    print.hash = fnv1a(bytes);
    return print;
}

FileFingerprint fileFingerprint(const std::wstring& path) {
    FileFingerprint print;
    OwnedFile file = openForReading(path);
    if (!file) {
        print.locked = lockedError(GetLastError());
        return print;
    }
    if (fileSize(file.get()) > kMaxConfigBytes) return largeFileFingerprint(file.get());
    uint64_t hash = 0xcbf29ce484222325ull;
    std::string buffer(size_t{64} * 1024, '\0');
    DWORD got = 0;
    while (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        if (got == 0) {
            print.readable = true;
            break;
        }
        hash = fnv1a(std::string_view(buffer.data(), got), hash);
        print.size += got;
    }
    print.hash = hash;
    return print;
}

ConfigRead readConfigFile(const std::wstring& path) {
    ConfigRead read;
    try {
        FileContent content = readContent(path, &read.config);
        read.state = content.state;
        read.print = content.print;
    } catch (...) {
        read = ConfigRead{};
        read.state = ConfigFileState::unreadable;
    }
    if (!read.whole()) read.config = DockConfig{};
    return read;
}

void recoverInterruptedSave(const std::wstring& path) {
    const std::wstring aside = path + L".previous";
    if (GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    } else {
        DeleteFileW(aside.c_str());
    }
}

DockConfig loadConfig(const std::wstring& path) {
    return readConfigFile(path).config;
}

bool saveConfig(const DockConfig& config, const std::wstring& path) {
    return saveDocument(config, path, nullptr, nullptr, L".tmp") == SaveResult::saved;
}

SaveResult saveConfigOver(const DockConfig& config, const std::wstring& path, const FileFingerprint& expected,
                          FileFingerprint* written, std::wstring_view temporarySuffix) {
    return saveDocument(config, path, &expected, written, temporarySuffix);
}

void writeDefaultConfig(const std::wstring& path) {
    saveConfig(DockConfig{}, path);
}

std::optional<DockItem> itemFromJson(const Json& object) {
    try {
        SetAside setAside;
        DockItem item = readItem(object, ItemLevel::topLevel, setAside);
        if (setAside.any) return std::nullopt;
        return item;
    } catch (...) {
        return std::nullopt;
    }
}

bool readWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes) {
    OwnedFile file = openForReading(path);
    if (!file) return false;
    const uint64_t size = fileSize(file.get());
    return size <= maxBytes && readFrom(file.get(), bytes, size);
}

bool replaceFileWhole(const std::wstring& path, std::string_view bytes) {
    const std::wstring temporary = path + L".tmp";
    if (!writeWholeFile(temporary, bytes)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        noteLastError(betweenPaths(L"move", temporary, path));
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
