#!/usr/bin/env python3
"""Makes a release: builds the Debian package of a shipping build, signs it with minisign and
writes the update manifest that the updater reads. Everything goes to one folder, to be put as
it is at the download address:

    OUT/mirelo-zerovo_<version>_<arch>.deb
    OUT/mirelo-zerovo_<version>_<arch>.deb.minisig
    OUT/latest.json   {version, notes, pub_date, platforms: {linux-<arch>: {url, signature}}}

Usage:
    tools/make_release.py --secret-key KEY --url-base URL [--notes TEXT | --notes-file FILE]
                          [--out DIR] [--build-dir DIR] [--package DEB] [--public-key FILE]
                          [--pub-date TIME] [-D NAME=VALUE ...]

The secret key is named on the command line only and is never read from the repository;
minisign asks for its password. The signature is checked against the public key the program is
built with (config/updater.pub, or --public-key) before the manifest is written, so a release
signed with another key is never published. --package signs an existing package instead of
building one (the tests use it). -D passes a setting to CMake's configure step (the deployment
values of cmake/DeploymentValues.cmake).
"""

import argparse
import base64
import datetime
import json
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(HERE)
# Debian architecture -> the machine name of the manifest's platform key (linux-<machine>).
MACHINES = {"amd64": "x86_64", "arm64": "aarch64", "i386": "i686", "armhf": "armv7",
            "riscv64": "riscv64"}


def fail(text):
    sys.exit("make_release: " + text)


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def cache_value(build_dir, name):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as file:
            for line in file:
                match = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.rstrip("\n"))
                if match:
                    return match.group(1)
    except FileNotFoundError:
        pass
    return None


def build_package(build_dir, definitions):
    """Configures a shipping build (never the test build) and builds its package."""
    run("cmake", "-S", SOURCE_ROOT, "-B", build_dir, "-G", "Ninja",
        "-DCMAKE_BUILD_TYPE=Release", "-DZEROVO_BUILD_TESTS=OFF", "-DZEROVO_TEST_BUILD=OFF",
        *["-D" + definition for definition in definitions])
    if cache_value(build_dir, "ZEROVO_TEST_BUILD") not in ("OFF", "FALSE", "0", "NO"):
        fail(build_dir + " is a test build: it must never be released")
    run("cmake", "--build", build_dir, "--target", "deb")
    with open(os.path.join(SOURCE_ROOT, "config", "app.json"), encoding="utf-8") as file:
        version = json.load(file)["version"]
    folder = os.path.join(build_dir, "packages")
    found = [name for name in os.listdir(folder)
             if name.startswith("mirelo-zerovo_%s_" % version) and name.endswith(".deb")]
    if len(found) != 1:
        fail("expected one package of version %s in %s, found %s" % (version, folder, found))
    return os.path.join(folder, found[0])


def package_field(package, field):
    return run("dpkg-deb", "--field", package, field, capture_output=True,
               text=True).stdout.strip()


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--secret-key", required=True, help="minisign secret key file")
    parser.add_argument("--url-base", required=True,
                        help="https address of the folder the package is published in")
    notes = parser.add_mutually_exclusive_group()
    notes.add_argument("--notes", default="", help="release notes shown to the user")
    notes.add_argument("--notes-file", help="a file holding the release notes")
    parser.add_argument("--out", default=os.path.join(SOURCE_ROOT, "out", "release"))
    parser.add_argument("--build-dir", default=os.path.join(SOURCE_ROOT, "build-package"))
    parser.add_argument("--package", help="sign this package instead of building one")
    parser.add_argument("--public-key", default=os.path.join(SOURCE_ROOT, "config", "updater.pub"),
                        help="public key the signature must verify with")
    parser.add_argument("--pub-date", default=None, help="RFC 3339 time (default: now, UTC)")
    parser.add_argument("-D", dest="definitions", action="append", default=[],
                        help="NAME=VALUE for CMake's configure step")
    args = parser.parse_args()

    if not os.path.isfile(args.secret_key):
        fail("no secret key file at " + args.secret_key)
    secret_key = os.path.abspath(args.secret_key)
    if os.path.commonpath([secret_key, SOURCE_ROOT]) == SOURCE_ROOT:
        fail("the secret key must be kept outside the repository: " + secret_key)
    url_base = args.url_base.rstrip("/")
    if args.notes_file:
        with open(args.notes_file, encoding="utf-8") as file:
            release_notes = file.read().strip()
    else:
        release_notes = args.notes

    package = os.path.abspath(args.package) if args.package else build_package(
        os.path.abspath(args.build_dir), args.definitions)
    version = package_field(package, "Version")
    architecture = package_field(package, "Architecture")
    if architecture not in MACHINES:
        fail("no update platform is known for the architecture " + architecture)
    target = "linux-" + MACHINES[architecture]

    os.makedirs(args.out, exist_ok=True)
    name = os.path.basename(package)
    published = os.path.join(args.out, name)
    if os.path.abspath(published) != package:
        shutil.copyfile(package, published)
    signature_file = published + ".minisig"
    if os.path.exists(signature_file):
        os.remove(signature_file)
    run("minisign", "-S", "-s", secret_key, "-m", published, "-x", signature_file,
        "-t", "mirelo-zerovo %s %s" % (version, name))
    run("minisign", "-V", "-q", "-p", args.public_key, "-m", published, "-x", signature_file)
    with open(signature_file, "rb") as file:
        signature = base64.b64encode(file.read()).decode()

    manifest = {"version": version, "notes": release_notes,
                "pub_date": args.pub_date or utc_now(),
                "platforms": {target: {"url": url_base + "/" + name, "signature": signature}}}
    manifest_file = os.path.join(args.out, "latest.json")
    with open(manifest_file, "w", encoding="utf-8") as file:
        json.dump(manifest, file, indent=2, ensure_ascii=False)
        file.write("\n")
    print(published)
    print(signature_file)
    print(manifest_file)


if __name__ == "__main__":
    main()
