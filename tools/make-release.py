#!/usr/bin/env python3
"""Builds a Tavlo release: the package Tavlo-<version>.zip and its signed manifest.

The package is a flat ZIP, unpacked as it is into the installation folder:
  Tavlo.exe, updater.exe, and the dock's resource folders (resources/icons/apps/,
  resources/icons/groups/, resources/icons/ui/, resources/themes/, resources/sounds/,
  resources/lang/) as folder entries, plus any --add files.
Names are stored as UTF-8 with the UTF-8 flag (Python's zipfile), which the updater reads.

Before anything is written the script checks that the release can update itself:
  - Tavlo.exe's file version gives the manifest's version code (major*10000+minor*100+build),
    otherwise the updater would offer the same release again after installing it, or never;
  - updater.exe carries the public half of the signing key, otherwise no later manifest
    would verify.

The manifest is written by publish-manifest.py next to the package, named like the last part
of the manifest address (normally version.json); the package address is that address's folder
plus the package name. Upload both files into that folder.

Example:
  make-release.py --tavlo build/bin/Tavlo.exe --updater build/bin/updater.exe --version 1.3.1 \\
      --manifest-url https://tavlo.app/releases/version.json --key ~/keys/tavlo-release.pem \\
      --changelog "Faster start" --output-dir build/release
"""

import argparse
import os
import re
import subprocess
import sys
import zipfile

RESOURCE_FOLDERS = [
    "resources/",
    "resources/icons/",
    "resources/icons/apps/",
    "resources/icons/groups/",
    "resources/icons/ui/",
    "resources/themes/",
    "resources/sounds/",
    "resources/lang/",
]

FIXED_FILE_INFO_SIGNATURE = b"\xbd\x04\xef\xfe"


def fail(message):
    raise SystemExit("make-release: " + message)


def file_version(path):
    """(major, minor, build, revision) of an executable's version block, or None."""
    with open(path, "rb") as exe:
        data = exe.read()
    start = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    if start < 0:
        return None
    sig = data.find(FIXED_FILE_INFO_SIGNATURE, start)
    if sig < 0 or sig + 16 > len(data):
        return None
    ms = int.from_bytes(data[sig + 8:sig + 12], "little")
    ls = int.from_bytes(data[sig + 12:sig + 16], "little")
    return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF


def version_code(major, minor, build):
    return major * 10000 + minor * 100 + build


def public_key_lines(key_path, openssl):
    result = subprocess.run([openssl, "pkey", "-in", key_path, "-pubout"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        fail("openssl cannot read the private key " + key_path + ": " +
             result.stderr.decode(errors="replace").strip())
    lines = [line.strip() for line in result.stdout.decode("ascii").splitlines()]
    return [line for line in lines if line and not line.startswith("-----")]


def check_updater_key(updater, key_path, openssl):
    with open(updater, "rb") as exe:
        data = exe.read()
    missing = [line for line in public_key_lines(key_path, openssl) if line.encode("ascii") not in data]
    if missing:
        fail(updater + " does not carry the public key of " + key_path +
             ": build it with -DTAVLO_UPDATE_PUBLIC_KEY=<the matching public key>")


def package_url(manifest_url, package_name):
    match = re.fullmatch(r"(https?://[^?#]*/)([^/?#]+)", manifest_url, flags=re.IGNORECASE)
    if not match:
        fail("the manifest address must be an http(s) address of a file, got " + repr(manifest_url))
    return match.group(1) + package_name, match.group(2)


def build_zip(path, tavlo, updater, extras):
    entries = [("Tavlo.exe", tavlo), ("updater.exe", updater)] + extras
    names = [name for name, _ in entries]
    if len(set(n.lower() for n in names)) != len(names):
        fail("two package files share a name: " + ", ".join(names))
    stamp = zipfile.ZipInfo.from_file(tavlo).date_time
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, source in entries:
            archive.write(source, name)
        for folder in RESOURCE_FOLDERS:
            info = zipfile.ZipInfo(folder, date_time=stamp)
            info.external_attr = 0o40755 << 16 | 0x10  # directory, for Unix and Windows tools
            archive.writestr(info, b"")
    os.replace(partial, path)


def main(argv):
    parser = argparse.ArgumentParser(description="Build Tavlo-<version>.zip and its signed version.json.")
    parser.add_argument("--tavlo", required=True, help="the built Tavlo.exe")
    parser.add_argument("--updater", required=True, help="the built updater.exe (with the release public key)")
    parser.add_argument("--version", required=True, help="release version, e.g. 1.3.1 (the project version)")
    parser.add_argument("--manifest-url", required=True, help="address the updater fetches the manifest from")
    parser.add_argument("--key", default=os.environ.get("TAVLO_RELEASE_PRIVATE_KEY", ""),
                        help="PEM private key that signs the manifest (default: $TAVLO_RELEASE_PRIVATE_KEY)")
    parser.add_argument("--output-dir", default=".", help="where the package and the manifest are written")
    parser.add_argument("--add", action="append", default=[], metavar="FILE[=NAME]",
                        help="another file to ship, at NAME inside the package (repeatable)")
    parser.add_argument("--changelog", action="append", default=[], help="one changelog line (repeatable)")
    parser.add_argument("--changelog-file", help="changelog lines, one per line")
    parser.add_argument("--date", help="release date for display; default today")
    parser.add_argument("--force-update", action="store_true", help="the offer cannot be dismissed")
    parser.add_argument("--whitelist", action="append", default=[], help="installable pattern (repeatable)")
    parser.add_argument("--blacklist", action="append", default=[], help="never installed pattern (repeatable)")
    parser.add_argument("--openssl", default="openssl", help="openssl program")
    args = parser.parse_args(argv)

    if not args.key:
        fail("no private key: pass --key, set TAVLO_RELEASE_PRIVATE_KEY, or configure with "
             "-DTAVLO_RELEASE_PRIVATE_KEY=<file>")
    for path in (args.tavlo, args.updater, args.key):
        if not os.path.isfile(path):
            fail("missing file " + path)
    match = re.fullmatch(r"([0-9]+)\.([0-9]+)\.([0-9]+)", args.version)
    if not match:
        fail("the version must be major.minor.build, got " + repr(args.version))
    major, minor, build = (int(part) for part in match.groups())
    if minor >= 100 or build >= 100:
        fail("minor and build of %s must stay below 100, or two versions share a version code" % args.version)
    code = version_code(major, minor, build)
    found = file_version(args.tavlo)
    if found is None:
        fail(args.tavlo + " has no version block")
    if tuple(found[:3]) != (major, minor, build):
        fail("%s says version %d.%d.%d, not %s: the installed dock would not match the release" %
             (args.tavlo, found[0], found[1], found[2], args.version))
    check_updater_key(args.updater, args.key, args.openssl)

    extras = []
    for item in args.add:
        source, _, name = item.partition("=")
        name = (name or os.path.basename(source)).replace("\\", "/")
        if not os.path.isfile(source):
            fail("missing file " + source)
        extras.append((name, source))

    changelog = list(args.changelog)
    if args.changelog_file:
        with open(args.changelog_file, encoding="utf-8") as notes:
            changelog += [line.rstrip("\r\n") for line in notes if line.strip()]

    package_name = "Tavlo-%s.zip" % args.version
    url, manifest_name = package_url(args.manifest_url, package_name)
    os.makedirs(args.output_dir, exist_ok=True)
    package = os.path.join(args.output_dir, package_name)
    manifest = os.path.join(args.output_dir, manifest_name)
    build_zip(package, args.tavlo, args.updater, extras)

    publish = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "publish-manifest.py"),
               "--key", args.key, "--openssl", args.openssl, "--package", package, "--version", args.version,
               "--version-code", str(code), "--url", url, "--output", manifest]
    if args.date:
        publish += ["--date", args.date]
    if args.force_update:
        publish.append("--force-update")
    for line in changelog:
        publish += ["--changelog", line]
    for pattern in args.whitelist:
        publish += ["--whitelist", pattern]
    for pattern in args.blacklist:
        publish += ["--blacklist", pattern]
    if subprocess.run(publish, check=False).returncode != 0:
        os.remove(package)
        fail("the manifest could not be written")

    print("Release %s:" % args.version)
    print("  " + package)
    print("  " + manifest)
    print("Upload both to the folder of " + args.manifest_url + " (the package is fetched from " + url + ").")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
