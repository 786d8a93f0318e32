#!/usr/bin/env python3
"""Builds a Tavlo release: the package Tavlo-<version>.zip with its signed manifest, the setup
program Tavlo-<version>-setup.exe, and the winget and Scoop manifests for the package managers.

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
plus the package name. The setup program is made by makensis from installer/tavlo.nsi with the
same two programs; the updater keeps using the ZIP. make-manifests.py then writes winget/ and
scoop/ beside them, for the same folder address. Upload the package, the setup program and the
manifest into that folder; the winget and Scoop manifests are submitted to their repositories.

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

from release_files import file_version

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

TOOLS = os.path.dirname(os.path.abspath(__file__))
SETUP_SCRIPT = os.path.join(os.path.dirname(TOOLS), "installer", "tavlo.nsi")


def fail(message):
    raise SystemExit("make-release: " + message)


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


def nsis_text(text, what):
    """A text for a makensis define: "$" is NSIS's variable mark, a quotation mark would end the string."""
    if '"' in text or "\n" in text:
        fail(what + " must not hold a quotation mark or a line break: " + repr(text))
    return text.replace("$", "$$")


def build_setup(path, args):
    partial = path + ".part"
    command = [args.makensis, "-V2", "-INPUTCHARSET", "UTF8",
               "-DVERSION=" + args.version,
               "-DTAVLO_EXE=" + os.path.abspath(args.tavlo),
               "-DUPDATER_EXE=" + os.path.abspath(args.updater),
               "-DOUTFILE=" + os.path.abspath(partial),
               "-DPUBLISHER=" + nsis_text(args.publisher, "the publisher"),
               "-DWEBSITE=" + nsis_text(args.website, "the web site"),
               args.setup_script]
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    except OSError as error:
        return "cannot run %s (%s): install NSIS (scripts/install-deps.sh) or pass --makensis" % (args.makensis, error)
    if result.returncode != 0 or not os.path.isfile(partial):
        if os.path.exists(partial):
            os.remove(partial)
        return result.stdout.decode(errors="replace")
    os.replace(partial, path)
    return None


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
    parser.add_argument("--makensis", default="makensis", help="makensis program (NSIS 3, amd64-unicode stubs)")
    parser.add_argument("--setup-script", default=SETUP_SCRIPT, help="the NSIS script of the setup program")
    parser.add_argument("--publisher", default="Tavlo", help="publisher shown by the uninstall entry and manifests")
    parser.add_argument("--license", default="Proprietary", help="license named by the winget and Scoop manifests")
    parser.add_argument("--website", default="https://tavlo.app/", help="the product web site")
    parser.add_argument("--winget-id", default="Tavlo.Tavlo", help="winget package identifier")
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
    nsis_text(args.publisher, "the publisher")
    nsis_text(args.website, "the web site")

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
    setup_name = "Tavlo-%s-setup.exe" % args.version
    url, manifest_name = package_url(args.manifest_url, package_name)
    folder_url = url[:-len(package_name)]
    os.makedirs(args.output_dir, exist_ok=True)
    package = os.path.join(args.output_dir, package_name)
    setup = os.path.join(args.output_dir, setup_name)
    manifest = os.path.join(args.output_dir, manifest_name)
    build_zip(package, args.tavlo, args.updater, extras)
    errors = build_setup(setup, args)
    if errors is not None:
        os.remove(package)
        fail("makensis could not make the setup program:\n" + errors)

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
        os.remove(setup)
        fail("the manifest could not be written")

    print("Release %s:" % args.version)
    print("  " + package)
    print("  " + setup)
    print("  " + manifest)
    manifests = [sys.executable, os.path.join(TOOLS, "make-manifests.py"), "--release-dir", args.output_dir,
                 "--version", args.version, "--url-folder", folder_url, "--publisher", args.publisher,
                 "--license", args.license, "--homepage", args.website, "--winget-id", args.winget_id]
    if subprocess.run(manifests, check=False).returncode != 0:
        for path in (package, setup, manifest):
            os.remove(path)
        fail("the winget and Scoop manifests could not be written")
    print("Upload the package, the setup program and then " + manifest_name + " to " + folder_url +
          "; submit winget/ and scoop/ to their repositories.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
