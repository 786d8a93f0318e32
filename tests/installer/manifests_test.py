#!/usr/bin/env python3
"""The winget and Scoop manifests of a release, read as their package managers read them, against the
files beside them; and the manifest tool's refusal of files of another version.

manifests_test.py RELEASE_DIR VERSION URL_FOLDER MAKE_MANIFESTS
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import yaml

RELEASE_DIR, VERSION, URL_FOLDER, MAKE_MANIFESTS = sys.argv[1:5]
ZIP_NAME = "Tavlo-%s.zip" % VERSION
SETUP_NAME = "Tavlo-%s-setup.exe" % VERSION
WINGET_ID = "Tavlo.Tavlo"


def sha256_of(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def load_yaml(name):
    with open(os.path.join(RELEASE_DIR, "winget", name), encoding="utf-8") as text:
        return yaml.safe_load(text)


class WingetManifests(unittest.TestCase):
    def setUp(self):
        self.version = load_yaml(WINGET_ID + ".yaml")
        self.installer = load_yaml(WINGET_ID + ".installer.yaml")
        self.locale = load_yaml(WINGET_ID + ".locale.%s.yaml" % self.version["DefaultLocale"])

    def test_the_set_names_one_package_version(self):
        for document, kind in ((self.version, "version"), (self.installer, "installer"),
                               (self.locale, "defaultLocale")):
            self.assertEqual(document["PackageIdentifier"], WINGET_ID)
            self.assertEqual(document["PackageVersion"], VERSION)
            self.assertEqual(document["ManifestType"], kind)
            self.assertEqual(document["ManifestVersion"], self.version["ManifestVersion"])
        self.assertEqual(self.locale["PackageLocale"], self.version["DefaultLocale"])
        self.assertEqual(self.locale["PackageName"], "Tavlo")
        for field in ("Publisher", "License", "ShortDescription"):
            self.assertTrue(self.locale[field], field)

    def test_the_installer_is_the_setup_beside_it(self):
        self.assertEqual(self.installer["InstallerType"], "nullsoft")
        self.assertEqual(self.installer["Scope"], "user")
        self.assertEqual(self.installer["InstallerSwitches"], {"Silent": "/S", "SilentWithProgress": "/S"})
        self.assertEqual(self.installer["ProductCode"], "Tavlo")
        [entry] = self.installer["Installers"]
        self.assertEqual(entry["Architecture"], "x64")
        self.assertEqual(entry["InstallerUrl"], URL_FOLDER + SETUP_NAME)
        self.assertEqual(entry["InstallerSha256"].lower(), sha256_of(os.path.join(RELEASE_DIR, SETUP_NAME)))


class ScoopManifest(unittest.TestCase):
    def test_the_package_is_the_zip_beside_it(self):
        with open(os.path.join(RELEASE_DIR, "scoop", "tavlo.json"), encoding="utf-8") as text:
            manifest = json.load(text)
        self.assertEqual(manifest["version"], VERSION)
        package = manifest["architecture"]["64bit"]
        self.assertEqual(package["url"], URL_FOLDER + ZIP_NAME)
        self.assertEqual(package["hash"], sha256_of(os.path.join(RELEASE_DIR, ZIP_NAME)))
        with zipfile.ZipFile(os.path.join(RELEASE_DIR, ZIP_NAME)) as archive:
            names = set(archive.namelist())
        for target, name in manifest["shortcuts"]:
            self.assertIn(target, names)
            self.assertEqual(name, "Tavlo")
        self.assertIn("config.json", manifest["persist"])
        # A persisted folder must come with the package, or Scoop makes an empty one of its own.
        for kept in manifest["persist"]:
            if kept != "config.json":
                self.assertIn(kept.replace("\\", "/") + "/", names)


def patched_version(data, major):
    """The executable with another major version in its fixed version block."""
    start = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    sig = data.find(b"\xbd\x04\xef\xfe", start)
    at = sig + 10  # high word of dwFileVersionMS
    return data[:at] + major.to_bytes(2, "little") + data[at + 2:]


class ManifestTool(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def copy_release(self, zip_major=None, setup_major=None, setup=True):
        with zipfile.ZipFile(os.path.join(RELEASE_DIR, ZIP_NAME)) as source, \
                zipfile.ZipFile(os.path.join(self.folder, ZIP_NAME), "w") as target:
            for info in source.infolist():
                data = source.read(info)
                if info.filename == "Tavlo.exe" and zip_major is not None:
                    data = patched_version(data, zip_major)
                target.writestr(info, data)
        if setup:
            with open(os.path.join(RELEASE_DIR, SETUP_NAME), "rb") as source:
                data = source.read()
            if setup_major is not None:
                data = patched_version(data, setup_major)
            with open(os.path.join(self.folder, SETUP_NAME), "wb") as target:
                target.write(data)

    def run_tool(self):
        return subprocess.run([sys.executable, MAKE_MANIFESTS, "--release-dir", self.folder, "--version", VERSION,
                               "--url-folder", URL_FOLDER], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              check=False)

    def test_writes_both_sets_for_matching_files(self):
        self.copy_release()
        result = self.run_tool()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "winget"))),
                         sorted([WINGET_ID + ".yaml", WINGET_ID + ".installer.yaml", WINGET_ID + ".locale.zh-CN.yaml"]))
        self.assertEqual(os.listdir(os.path.join(self.folder, "scoop")), ["tavlo.json"])

    def test_refuses_files_that_disagree_with_the_version(self):
        cases = [
            ("the dock in the ZIP is of another version", {"zip_major": 97}, "Tavlo.exe in " + ZIP_NAME),
            ("the setup is of another version", {"setup_major": 98}, SETUP_NAME + " says version 98."),
            ("no setup beside the ZIP", {"setup": False}, "missing file"),
        ]
        for name, damage, reason in cases:
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.remove(os.path.join(self.folder, entry))
                self.copy_release(**damage)
                before = sorted(os.listdir(self.folder))
                result = self.run_tool()
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(reason, result.stdout.decode())
                self.assertEqual(sorted(os.listdir(self.folder)), before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
