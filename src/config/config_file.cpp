#include "config/config_file.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/owned.h"
#include "config/settings_fields.h"

namespace {

std::wstring moduleFileName() {
    // One spare character keeps the text terminated even when the name is cut at MAX_PATH.
    wchar_t buffer[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return buffer;
}

}  // namespace

std::wstring programFolder() {
    std::wstring folder = moduleFileName();
    size_t slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash);
    return folder + L"\\";
}

std::wstring programPath() {
    return moduleFileName();
}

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
// for, or text after the document. The load still returns what it read, but a
// save must not replace such a file without keeping its bytes.
struct SetAside {
    bool any = false;
};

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
    if (const Json* dock = member(document, "dock")) readSettings(*dock, true, config, setAside);
    if (const Json* style = member(document, "style")) readSettings(*style, false, config, setAside);
    if (const Json* partitions = arrayMember(document, "partitions", setAside)) {
        for (const Json& element : *partitions) {
            if (!element.is_object()) throw BadDocument{};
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

bool readWholeFile(const std::wstring& path, std::string& bytes) {
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7fffffff) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written != chunk) return false;
        done += written;
    }
    // On the disk before it takes the old file's place.
    return FlushFileBuffers(file.get()) != 0;
}

// `partial`: the document loaded, but some of its content was set aside.
enum class ReadResult { missing, broken, partial, loaded };

// Text after the first complete value is not read; whitespace is not content.
bool contentAfter(const std::string& bytes, std::istream& stream) {
    const std::streampos end = stream.tellg();  // -1 once everything was consumed
    if (end == std::streampos(-1)) return false;
    return bytes.find_first_not_of(" \t\r\n", static_cast<size_t>(end)) != std::string::npos;
}

ReadResult readConfig(const std::wstring& path, DockConfig& result) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ? ReadResult::missing : ReadResult::broken;
    }
    try {
        // The parser keeps its own stack of open containers, so any depth parses; only the
        // reading below has to stop where the model does.
        Json document;
        std::istringstream stream(bytes);
        // Not strict about the end: text after the first complete value is ignored.
        stream >> document;
        SetAside setAside;
        setAside.any = contentAfter(bytes, stream);
        DockConfig working;
        readDocument(document, working, setAside);
        normalize(working);
        result = std::move(working);
        return setAside.any ? ReadResult::partial : ReadResult::loaded;
    } catch (...) {
        return ReadResult::broken;
    }
}

std::wstring keptCopyPrefix(const std::wstring& path) {
    return path + L".broken-";
}

std::wstring folderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// True when some earlier kept copy already holds exactly these bytes.
bool alreadyKept(const std::wstring& path, const std::string& bytes) {
    std::wstring prefix = keptCopyPrefix(path);
    std::wstring folder = folderOf(path);
    WIN32_FIND_DATAW found{};
    OwnedFind search(FindFirstFileW((prefix + L"*").c_str(), &found));
    if (!search) return false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string kept;
        if (readWholeFile(folder + found.cFileName, kept) && kept == bytes) return true;
    } while (FindNextFileW(search.get(), &found));
    return false;
}

// Keeps a document that cannot be read beside it before a save replaces it.
bool keepBrokenFile(const std::wstring& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return false;  // what cannot be copied is not replaced either
    if (alreadyKept(path, bytes)) return true;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64] = {};
    swprintf(stamp, 64, L"%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond);
    std::wstring base = keptCopyPrefix(path) + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::wstring name = attempt == 1 ? base : base + L"-" + std::to_wstring(attempt);
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        return writeWholeFile(name, bytes);
    }
    return false;
}

}  // namespace

DockConfig loadConfig(const std::wstring& path) {
    DockConfig result;
    try {
        readConfig(path, result);
    } catch (...) {
    }
    return result;
}

bool saveConfig(const DockConfig& config, const std::wstring& path) {
    try {
        DockConfig copy = config;
        normalize(copy);
        std::string text = documentText(copy);

        // A file that did not load whole is kept before it is replaced.
        DockConfig existing;
        const ReadResult before = readConfig(path, existing);
        if ((before == ReadResult::broken || before == ReadResult::partial) && !keepBrokenFile(path)) return false;

        // Written beside the old file and swapped in at once, so no reader ever sees half a document.
        std::wstring temporary = path + L".tmp";
        if (!writeWholeFile(temporary, text) ||
            !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void writeDefaultConfig(const std::wstring& path) {
    saveConfig(DockConfig{}, path);
}
