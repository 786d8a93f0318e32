// Digest and extraction of a release-sized package (about 100 MB) against the
// host's sha256sum and unzip on the same archive in the same run.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/test_support.h"
#include "updater/file_hash.h"
#include "updater/file_installer.h"
#include "updater/zip_extract.h"

namespace {
// The host script spells out its own three rounds as "1 2 3"; change both together, or the two
// sides get a different number of tries.
constexpr int kRounds = 3;

// Only the difference of two calls means anything, as the counter's zero point is arbitrary. At
// 10,000,000 ticks a second, 25,000,000 ticks are 2.5 s.
double seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// This is the process's peak since it started and never falls, so a later reading shows growth
// only where it passes the earlier one.
size_t peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// The divisor is 1,048,576, so 104,857,600 bytes give 100.0. A file that cannot be queried gives
// 0, from the zeroed struct.
double fileMegabytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1048576.0;
}

// Incompressible binaries, text that compresses a little and a lot, and many
// small files: about 100 MB zipped, 120 MB extracted.
const char kMakePackage[] = R"(
set -e
mkdir -p src/bin src/text src/small
for i in 1 2 3 4 5 6 7 8; do head -c 10000000 /dev/urandom > src/bin/part$i.dll; done
head -c 15000000 /dev/urandom | base64 > src/text/data.b64
seq 1 250000 | sed 's/$/ INFO dock item launched from partition default with arguments none/' > src/text/log.txt
for i in $(seq 1 300); do head -c 4096 /dev/urandom > src/small/file$i.bin; done
du -sb src | cut -f1 > src.size
zip -q -r pkg.zip src
)";

// Best of the rounds for each host tool, in seconds, one per line.
const char kTimeHostTools[] = R"(
set -e
best() { sort -g | head -n 1; }
for i in 1 2 3; do
  s=$(date +%s.%N); sha256sum pkg.zip > host.sha; e=$(date +%s.%N)
  awk "BEGIN { print $e - $s }"
done | best > sha.time
for i in 1 2 3; do
  rm -rf unz; s=$(date +%s.%N); unzip -q -o pkg.zip -d unz; e=$(date +%s.%N)
  awk "BEGIN { print $e - $s }"
done | best > unzip.time
)";
}  // namespace

// The host tools run first because they leave behind what our results are checked against:
// host.sha for the digest and the unz folder for the extracted tree.
int main() {
    TempFolder work;
    // The scripts use relative names, so each command first changes to the work folder.
    std::string host = "cd '" + unixPath(work.root()) + "' && ";
    std::printf("making the package...\n");
    // The script runs under set -e, so a failing step ends it with a non-zero status instead of
    // leaving a partial package to be measured.
    if (runHostShell(host + kMakePackage, 600000) != 0) {
        std::printf("could not make the package (needs zip, seq, base64)\n");
        return 1;
    }
    std::wstring zip = work.path(L"pkg.zip");
    double packageMb = fileMegabytes(zip);
    double contentMb = std::stod(work.read(L"src.size")) / 1048576.0;
    if (runHostShell(host + kTimeHostTools, 600000) != 0) {
        std::printf("could not time the host tools (needs sha256sum, unzip)\n");
        return 1;
    }
    double hostSha = std::stod(work.read(L"sha.time"));
    double hostUnzip = std::stod(work.read(L"unzip.time"));

    // Larger than any real round, so the first one always replaces it.
    double ourSha = 1e9;
    std::string digest;
    for (int i = 0; i < kRounds; ++i) {
        double start = seconds();
        if (!fileSha256(zip, digest)) {
            std::printf("fileSha256 failed\n");
            return 1;
        }
        ourSha = std::min(ourSha, seconds() - start);
    }
    // sha256sum prints 64 hex digits followed by the file name, so only the digits are compared.
    // The comparison is exact, so the digest must be in lowercase as well.
    bool digestAgrees = digest == work.read(L"host.sha").substr(0, 64);

    double ourExtract = 1e9;
    // Read after the hashing rounds, so whatever they needed is already in this peak.
    size_t peakBefore = peakWorkingSet();
    for (int i = 0; i < kRounds; ++i) {
        std::wstring dest = work.path(L"out");
        // Clearing the last round's tree happens before the clock starts, as the host script does
        // with unz. The tree of the final round stays for the comparison below.
        FileInstaller::removeTree(dest);
        double start = seconds();
        ZipExtractor extractor;
        if (!extractor.extract(zip, dest)) {
            std::printf("extractZip failed: %s\n", narrow(extractor.lastError()).c_str());
            return 1;
        }
        ourExtract = std::min(ourExtract, seconds() - start);
    }
    size_t peakAfter = peakWorkingSet();
    // diff returns 0 only when both trees hold the same names and contents; if it cannot run or
    // read a folder, that counts as a difference too.
    bool treesAgree = runHostShell(host + "diff -r unz out >/dev/null", 120000) == 0;

    std::printf("package: %.1f MB zipped, %.1f MB extracted (random, text, 300 small files); our tree %s unzip's\n",
                packageMb, contentMb, treesAgree ? "equals" : "DIFFERS FROM");
    std::printf("%-22s %10s %10s %12s %8s\n", "", "ours (s)", "host (s)", "zip MB/s", "ratio");
    // The rate is taken over the zipped size in both rows. A ratio below 1 means ours is faster:
    // 0.40 s against 0.50 s prints 0.80.
    std::printf("%-22s %10.3f %10.3f %12.1f %8.2f   digest %s\n", "fileSha256/sha256sum", ourSha, hostSha,
                packageMb / ourSha, ourSha / hostSha, digestAgrees ? "agrees" : "DIFFERS");
    std::printf("%-22s %10.3f %10.3f %12.1f %8.2f\n", "extractZip/unzip", ourExtract, hostUnzip, packageMb / ourExtract,
                ourExtract / hostUnzip);
    std::printf("peak working set: %.1f MB before extraction, %.1f MB after (best of %d rounds each)\n",
                static_cast<double>(peakBefore) / 1048576.0, static_cast<double>(peakAfter) / 1048576.0, kRounds);
    // The exit status reports whether the results are right, not how fast they were.
    return digestAgrees && treesAgree ? 0 : 1;
}
