#!/usr/bin/env python3
"""Writes a signed version.json for a release package.

Two signatures, both RSASSA-PKCS1-v1_5 over SHA-256 made by openssl and stored as Base64:
  "signature"      covers exactly version + versionCode (decimal) + package URL + sha256,
                   UTF-8 without separators (what every updater checks);
  "fullSignature"  covers every field in an unambiguous encoding (see full_message), checked
                   by updaters that know it; without it they use only the four fields above
                   and give every other field its default (no forced update, no date or
                   changelog, no size, the default lists).
The version must be three or four numbers joined by dots, with minor and build below 100, and
the version code must be major*10000+minor*100+build: updaters refuse any other manifest.
The private key never leaves the publisher's machine: give its path on the command line,
never commit it.

Example:
  publish-manifest.py --key release-private.pem --package Tavlo-1.3.1.zip \\
      --version 1.3.1 --url https://tavlo.app/releases/Tavlo-1.3.1.zip \\
      --changelog "Faster start" --changelog "New icons" --output version.json
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys


INT32_MAX = 2**31 - 1


def version_code(version):
    """major * 10000 + minor * 100 + build, the rule the updater uses for the installed dock."""
    match = re.fullmatch(r"([0-9]+)\.([0-9]+)\.([0-9]+)(?:\.[0-9]+)?", version)
    if not match:
        raise SystemExit(f"the version must be three or four numbers joined by dots, got {version!r}")
    major, minor, build = (int(part) for part in match.groups())
    if minor >= 100 or build >= 100:
        raise SystemExit(f"minor and build of {version!r} must stay below 100, or two versions share a code")
    code = major * 10000 + minor * 100 + build
    if code > INT32_MAX:
        raise SystemExit(f"the version code of {version!r} does not fit in 32 bits")
    return code


def full_message(manifest):
    """The bytes of "fullSignature", as the updater builds them from what it read."""
    parts = [b"tavlo-manifest-2\n"]

    def field(name, value):
        data = value.encode("utf-8")
        parts.append(b"%s:%d:%s\n" % (name.encode("ascii"), len(data), data))

    def items(name, values):
        parts.append(b"%s#%d\n" % (name.encode("ascii"), len(values)))
        for value in values:
            field(name, value)

    package = manifest["package"]
    field("version", manifest["version"])
    field("versionCode", str(manifest["versionCode"]))
    field("releaseDate", manifest["releaseDate"])
    items("changelog", manifest["changelog"])
    field("forceUpdate", "true" if manifest["forceUpdate"] else "false")
    field("url", package["url"])
    field("sha256", package["sha256"])
    field("size", str(package["size"]))
    items("whitelist", manifest["whitelist"])
    items("blacklist", manifest["blacklist"])
    return b"".join(parts)


def sign(message, key_path, openssl):
    result = subprocess.run([openssl, "dgst", "-sha256", "-sign", key_path, "-binary"], input=message,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0 or not result.stdout:
        raise SystemExit("openssl could not sign: " + result.stderr.decode(errors="replace").strip())
    return base64.b64encode(result.stdout).decode("ascii")


def package_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as package:
        for block in iter(lambda: package.read(65536), b""):
            digest.update(block)
    return digest.hexdigest(), os.path.getsize(path)


def main(argv):
    parser = argparse.ArgumentParser(description="Write and sign version.json for a release package.")
    parser.add_argument("--key", required=True, help="PEM private key of the publisher (RSA 2048)")
    parser.add_argument("--version", required=True, help="release version for display, e.g. 1.3.1")
    parser.add_argument("--version-code", type=int,
                        help="compared number; must equal major*10000+minor*100+build (the default)")
    parser.add_argument("--url", required=True, help="HTTP(S) address of the release package (ZIP)")
    parser.add_argument("--package", help="the package file; gives sha256 and size")
    parser.add_argument("--sha256", help="digest text instead of --package (kept exactly as given)")
    parser.add_argument("--size", type=int, help="package size in bytes instead of --package")
    parser.add_argument("--date", help="release date for display; default today (YYYY-MM-DD)")
    parser.add_argument("--changelog", action="append", default=[], help="one changelog line (repeatable)")
    parser.add_argument("--force-update", action="store_true", help="the offer cannot be dismissed")
    parser.add_argument("--whitelist", action="append", default=[], help="installable file pattern (repeatable)")
    parser.add_argument("--blacklist", action="append", default=[], help="never installed pattern (repeatable)")
    parser.add_argument("--openssl", default="openssl", help="openssl program to sign with")
    parser.add_argument("--output", default="version.json", help="where to write the manifest ('-' for stdout)")
    args = parser.parse_args(argv)

    if args.package:
        sha256, size = package_digest(args.package)
    elif args.sha256 is not None:
        sha256, size = args.sha256, 0
    else:
        parser.error("give --package or --sha256")
    if args.sha256 is not None:
        sha256 = args.sha256
    if args.size is not None:
        size = args.size
    code = version_code(args.version)
    if args.version_code is not None and args.version_code != code:
        raise SystemExit(f"version code {args.version_code} does not match version {args.version!r} (it is {code})")
    if not 0 <= size <= INT32_MAX:
        raise SystemExit(f"the package size {size} does not fit in 32 bits")
    date = args.date if args.date is not None else datetime.date.today().isoformat()

    message = (args.version + str(code) + args.url + sha256).encode("utf-8")
    manifest = {
        "version": args.version,
        "versionCode": code,
        "releaseDate": date,
        "forceUpdate": args.force_update,
        "changelog": args.changelog,
        "package": {"url": args.url, "sha256": sha256, "size": size},
        "whitelist": args.whitelist,
        "blacklist": args.blacklist,
        "signature": sign(message, args.key, args.openssl),
    }
    manifest["fullSignature"] = sign(full_message(manifest), args.key, args.openssl)
    text = json.dumps(manifest, ensure_ascii=False, indent=4) + "\n"
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
