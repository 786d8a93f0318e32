// Where the program is, and how a folder and a path combine.
#pragma once

#include <windows.h>

#include <string>

// The executable's full file name, however long.
std::wstring programPath();
// The executable's folder with a trailing backslash.
std::wstring programFolder();

// The shell's combination of a folder and a path (root-relative and absolute paths,
// "." and ".." resolved) without its 260-character limit; used for long results.
std::wstring combineWithoutLimit(const std::wstring& folder, const std::wstring& path);
// The shell's function where the result is sure to fit its buffer; longer results by
// combineWithoutLimit, so nothing is cut or dropped. Empty when the shell refuses.
std::wstring combineFolderPath(const std::wstring& folder, const std::wstring& path);

// Makes the folder and any of its parents that are missing; true when the folder is there
// in the end. A relative path counts from the current folder.
bool createFolderTree(const std::wstring& path);
