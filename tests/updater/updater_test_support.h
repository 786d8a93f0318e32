// Helpers of the updater tests: build-tree keys, openssl signatures, the
// publisher script, the small version-block executables, window texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Linux path of a key made for the tests at configure time ("test_private.pem", "other_public.pem", ...).
std::string testKeyFile(const std::string& name);
std::string readTestKey(const std::string& name);

// Base64 of an RSASSA-PKCS1-v1_5 SHA-256 signature of message made by openssl; "" on failure.
std::string opensslSign(const std::string& message, const std::string& privateKeyFile);

// Runs tools/publish-manifest.py with the given arguments (the key and output are added);
// returns the manifest text, "" on failure.
std::string publishManifest(const std::vector<std::string>& arguments,
                            const std::string& privateKeyFile = testKeyFile("test_private.pem"));

// A small executable of the test build whose version block says the version in its name,
// for example L"dock_1_2_3_4"; L"dock_noversion" has none.
std::wstring fakeDockPath(const std::wstring& name);

// Text of a child control of a window, asked of the control (works across processes).
std::wstring controlText(HWND window, int id);
