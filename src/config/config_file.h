// config.json: location, text conversion, reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/paths.h"  // programFolder, programPath
#include "common/text.h"
#include "config/config.h"

// toUtf8 and toUtf16 (whole texts) come with common/text.h.

// A larger config.json is not read: no dock holds that much, and reading it would stall the bar.
inline constexpr uint64_t kMaxConfigBytes = 16ull << 20;

// What a file holds, compared cheaply: the dock knows its own saves by it.
struct FileFingerprint {
    bool readable = false;  // false: missing, too large, or it could not be read
    bool locked = false;    // another program holds it open without letting others read
    uint64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint fileFingerprint(const std::wstring& path);
// The fingerprint a file holding exactly these bytes has.
FileFingerprint bytesFingerprint(std::string_view bytes);

// How a read of the file went. Only a whole read is something to show or to build on.
enum class ConfigFileState {
    whole,       // read and understood; what it holds may still go beyond the model
    missing,     // no file
    locked,      // another program holds it open against readers
    unreadable,  // not JSON, a member of the wrong type, cut short, or too large
};

struct ConfigRead {
    DockConfig config;  // the defaults without partitions unless the read was whole
    ConfigFileState state = ConfigFileState::missing;
    FileFingerprint print;  // of the bytes that were read
    bool whole() const { return state == ConfigFileState::whole; }
};
ConfigRead readConfigFile(const std::wstring& path);
// Puts back a file that a save interrupted (the program ended, the power went) left aside as
// "<path>.previous" with nothing in its place; a stale one beside a file goes.
void recoverInterruptedSave(const std::wstring& path);

// Never fails: an unreadable document yields the defaults with no partitions.
DockConfig loadConfig(const std::wstring& path);

// Writes a normalized copy; true when the whole document was written. The document goes to
// "<file>.tmp" first and then takes the old file's place at once, which is set aside as
// "<file>.previous" for that moment; a link is written through to the file it names. Before the old file is replaced,
// its bytes are kept beside it when a save would lose any of them (once per distinct content; a copy that cannot be
// written whole is removed and nothing is replaced):
//   "<path>.broken-YYYYMMDD-HHMMSS"  it cannot be read, or its reading left content out (a
//                                    member of the wrong shape, items nested below a group's
//                                    members, text after the document);
//   "<path>.unknown-YYYYMMDD-HHMMSS" it holds members this program does not know, or a key
//                                    twice in one object.
bool saveConfig(const DockConfig& config, const std::wstring& path);

enum class SaveResult {
    saved,
    changedMeanwhile,  // another program wrote the file since it was read: read it again
    busy,              // another program holds it open against this; try again a little later
    failed,
};
// saveConfig that replaces the file only while it still holds `expected` (someone else's
// write in between is never overwritten); `written` receives the new file's fingerprint.
// `temporarySuffix` names the file written first: writers of their own threads use names of
// their own.
SaveResult saveConfigOver(const DockConfig& config, const std::wstring& path, const FileFingerprint& expected,
                          FileFingerprint* written = nullptr, std::wstring_view temporarySuffix = L".tmp");

// A small file of the dock's own, whole; false when it is missing, cannot be read or is larger than maxBytes.
bool readWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes);
// Writes the bytes to "<path>.tmp" and moves that into the path's place at once: a reader finds
// the old file or the new one, never a part of either.
bool replaceFileWhole(const std::wstring& path, std::string_view bytes);

// The first-run document.
void writeDefaultConfig(const std::wstring& path);
