#!/usr/bin/env python3
"""Writes the package-manager manifests of a Tavlo release from its built files.

The release folder holds Tavlo-<version>.zip and Tavlo-<version>-setup.exe (make-release.py
writes both). Before anything is written the script checks that both are of the release's
version: the Tavlo.exe inside the ZIP and the setup program each carry it in their version
block. Then it writes, into the output folder:
  winget/<id>.yaml, winget/<id>.installer.yaml, winget/<id>.locale.zh-CN.yaml
      the winget manifest set: the setup program (nullsoft, per-user, silent with /S), its
      address and SHA-256;
  scoop/tavlo.json
      the Scoop manifest: the ZIP, its address and SHA-256, a shortcut to Tavlo.exe, and the
      user's config.json and icons kept across updates.
The files are made here, never by hand: a changed release means running this again.

Example:
  make-manifests.py --release-dir build/release --version 1.3.1 \\
      --url-folder https://tavlo.app/releases/ --publisher Tavlo --license Proprietary
"""

import argparse
import hashlib
import json
import os
import re
import sys
import zipfile

from release_files import executable_version

WINGET_MANIFEST_VERSION = "1.6.0"
WINGET_LOCALE = "zh-CN"
DESCRIPTION = "一个纯粹的 Windows Dock"
GENERATED = "# Made by tools/make-manifests.py from the release files; do not edit."


def fail(message):
    raise SystemExit("make-manifests: " + message)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(65536), b""):
            digest.update(block)
    return digest.hexdigest()


def check_version(found, what, version):
    if found is None:
        fail(what + " has no version block")
    if "%d.%d.%d" % found[:3] != version:
        fail("%s says version %d.%d.%d, not %s: the manifests would not match the release" %
             (what, found[0], found[1], found[2], version))


def check_release_files(zip_path, setup_path, version):
    for path in (zip_path, setup_path):
        if not os.path.isfile(path):
            fail("missing file " + path)
    try:
        with zipfile.ZipFile(zip_path) as archive:
            dock = archive.read("Tavlo.exe")
    except (zipfile.BadZipFile, KeyError) as error:
        fail("%s holds no readable Tavlo.exe (%s)" % (zip_path, error))
    check_version(executable_version(dock), "Tavlo.exe in " + os.path.basename(zip_path), version)
    with open(setup_path, "rb") as setup:
        check_version(executable_version(setup.read()), os.path.basename(setup_path), version)


def yaml_document(schema, fields):
    """A YAML document of plain fields; every text is a double-quoted scalar (JSON's form)."""

    def scalar(value):
        if isinstance(value, bool):
            return "true" if value else "false"
        return json.dumps(value, ensure_ascii=False)

    lines = [GENERATED, "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json" %
             (schema, WINGET_MANIFEST_VERSION), ""]
    for key, value in fields:
        if isinstance(value, dict):
            lines.append(key + ":")
            lines += ["  %s: %s" % (k, scalar(v)) for k, v in value.items()]
        elif isinstance(value, list) and value and isinstance(value[0], dict):
            lines.append(key + ":")
            for entry in value:
                prefix = "- "
                for k, v in entry.items():
                    lines.append("%s%s: %s" % (prefix, k, scalar(v)))
                    prefix = "  "
        elif isinstance(value, list):
            lines.append(key + ":")
            lines += ["- " + scalar(v) for v in value]
        else:
            lines.append("%s: %s" % (key, scalar(value)))
    return "\n".join(lines) + "\n"


def winget_documents(args, setup_url, setup_sha256):
    identity = [("PackageIdentifier", args.winget_id), ("PackageVersion", args.version)]
    version = identity + [("DefaultLocale", WINGET_LOCALE), ("ManifestType", "version"),
                          ("ManifestVersion", WINGET_MANIFEST_VERSION)]
    installer = identity + [
        ("InstallerType", "nullsoft"),
        ("Scope", "user"),
        ("InstallModes", ["interactive", "silent", "silentWithProgress"]),
        ("InstallerSwitches", {"Silent": "/S", "SilentWithProgress": "/S"}),
        ("UpgradeBehavior", "install"),
        # The name of the setup's uninstall entry, so winget finds an installed Tavlo.
        ("ProductCode", "Tavlo"),
        ("Installers", [{"Architecture": "x64", "InstallerUrl": setup_url,
                         "InstallerSha256": setup_sha256.upper()}]),
        ("ManifestType", "installer"),
        ("ManifestVersion", WINGET_MANIFEST_VERSION),
    ]
    locale = identity + [
        ("PackageLocale", WINGET_LOCALE),
        ("Publisher", args.publisher),
        ("PackageName", "Tavlo"),
        ("PackageUrl", args.homepage),
        ("License", args.license),
        ("ShortDescription", DESCRIPTION),
        ("ManifestType", "defaultLocale"),
        ("ManifestVersion", WINGET_MANIFEST_VERSION),
    ]
    base = args.winget_id
    return {
        base + ".yaml": yaml_document("version", version),
        base + ".installer.yaml": yaml_document("installer", installer),
        base + ".locale." + WINGET_LOCALE + ".yaml": yaml_document("defaultLocale", locale),
    }


def scoop_document(args, zip_url, zip_sha256):
    manifest = {
        "version": args.version,
        "description": DESCRIPTION,
        "homepage": args.homepage,
        "license": args.license,
        "architecture": {"64bit": {"url": zip_url, "hash": zip_sha256}},
        "shortcuts": [["Tavlo.exe", "Tavlo"]],
        # Scoop makes a folder for a persisted name that exists nowhere; an empty document is
        # what the dock reads as its first-run configuration.
        "pre_install": [
            "if (!(Test-Path \"$persist_dir\\config.json\")) { Set-Content -Path \"$dir\\config.json\" "
            "-Value '{}' -Encoding Ascii }"
        ],
        # The dock saves config.json by replacing the file, which cuts Scoop's hard link to the kept
        # copy: the current one is kept before an update or uninstall unlinks it.
        "pre_uninstall": [
            "$kept = \"$persist_dir\\config.json\"",
            "if ((Test-Path \"$dir\\config.json\") -and ((-not (Test-Path $kept)) -or "
            "((Get-FileHash \"$dir\\config.json\").Hash -ne (Get-FileHash $kept).Hash))) { "
            "Copy-Item \"$dir\\config.json\" $kept -Force }"
        ],
        "persist": ["config.json", "resources\\icons"],
    }
    return json.dumps(manifest, ensure_ascii=False, indent=4) + "\n"


def write_all(documents):
    """Writes every document or, when one cannot be written, none of the new ones."""
    try:
        for path, text in documents.items():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path + ".part", "w", encoding="utf-8", newline="\n") as out:
                out.write(text)
    except OSError as error:
        for part in documents:
            if os.path.exists(part + ".part"):
                os.remove(part + ".part")
        fail("cannot write %s: %s" % (path, error))
    for path in documents:
        os.replace(path + ".part", path)


def main(argv):
    parser = argparse.ArgumentParser(description="Write the winget and Scoop manifests of a Tavlo release.")
    parser.add_argument("--release-dir", required=True, help="folder with Tavlo-<version>.zip and -setup.exe")
    parser.add_argument("--version", required=True, help="release version, e.g. 1.3.1")
    parser.add_argument("--url-folder", required=True, help="http(s) address of the folder the files are served from")
    parser.add_argument("--output-dir", help="where winget/ and scoop/ are written (default: the release folder)")
    parser.add_argument("--publisher", default="Tavlo", help="publisher name")
    parser.add_argument("--license", default="Proprietary", help="license (an SPDX name or a licence address)")
    parser.add_argument("--homepage", default="https://tavlo.app/", help="the product web site")
    parser.add_argument("--winget-id", default="Tavlo.Tavlo", help="winget package identifier (Publisher.Package)")
    args = parser.parse_args(argv)

    if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", args.version):
        fail("the version must be major.minor.build, got " + repr(args.version))
    if not re.fullmatch(r"https?://[^?#]*/", args.url_folder, flags=re.IGNORECASE):
        fail("the folder address must be an http(s) address ending in /, got " + repr(args.url_folder))
    if not re.fullmatch(r"[^.\s]+(\.[^.\s]+)+", args.winget_id):
        fail("the winget identifier must be Publisher.Package, got " + repr(args.winget_id))

    zip_name = "Tavlo-%s.zip" % args.version
    setup_name = "Tavlo-%s-setup.exe" % args.version
    zip_path = os.path.join(args.release_dir, zip_name)
    setup_path = os.path.join(args.release_dir, setup_name)
    check_release_files(zip_path, setup_path, args.version)

    output = args.output_dir or args.release_dir
    documents = {os.path.join(output, "winget", name): text
                 for name, text in winget_documents(args, args.url_folder + setup_name, sha256_of(setup_path)).items()}
    documents[os.path.join(output, "scoop", "tavlo.json")] = scoop_document(args, args.url_folder + zip_name,
                                                                           sha256_of(zip_path))
    write_all(documents)
    for path in documents:
        print("  " + path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
