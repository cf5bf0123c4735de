#!/usr/bin/env python3
"""Makes a release: builds the Debian package of a shipping build, signs it with minisign and
writes the update manifest that the updater reads. Everything goes to one folder, to be put as
it is at the download address:

    OUT/mirelo-zerovo_<version>_<arch>.deb
    OUT/mirelo-zerovo_<version>_<arch>.deb.minisig
    OUT/latest.json   {version, notes, pub_date, platforms: {linux-<arch>: {url, signature}}}

Usage:
    tools/make_release.py --secret-key KEY --url-base https://HOST/PATH
                          [--public-key FILE] [--password-file FILE]
                          [--notes TEXT | --notes-file FILE] [--out DIR] [--build-dir DIR]
                          [--jobs N] [--package DEB] [--pub-date TIME] [-D NAME=VALUE ...]

The build trusts exactly the key and origins given here: every configure step sets the public key
(--public-key, default config/updater.pub) and every deployment value of
cmake/DeploymentValues.cmake (its default unless -D gives another), so nothing left in the build
folder's CMake cache by an earlier build (a staging release, say) is ever used. The version is
config/app.json's. After the build, the key and the update endpoint are read back from the
program inside the package, the signature is checked against that key, and both are printed; a
package whose program trusts another key than --public-key is refused.

The secret key is named on the command line only and is never read from the repository. Its
password is asked for before the build (and tried at once), or read from the first line of
--password-file, or from the environment variable ZEROVO_RELEASE_KEY_PASSWORD, for unattended
runs. --url-base must be an https address. --package signs an existing package instead of
building one (the tests use it; a test build's program, which takes its key from the
environment, may only be released to a loopback http address, for the tests).
"""

import argparse
import base64
import datetime
import getpass
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import urllib.parse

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


PASSWORD_VARIABLE = "ZEROVO_RELEASE_KEY_PASSWORD"
PROGRAM_IN_PACKAGE = "./usr/bin/mirelo-zerovo"
ENDPOINT_PATH = "/api/desktop/update/latest.json"
# What only a test build's program holds: the name of its key seam.
TEST_BUILD_MARK = b"ZEROVO_TEST_UPDATER_PUBKEY"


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


def deployment_defaults():
    """NAME -> default value of every deployment value in cmake/DeploymentValues.cmake."""
    with open(os.path.join(SOURCE_ROOT, "cmake", "DeploymentValues.cmake")) as file:
        text = file.read()
    defaults = {}
    for name, value in re.findall(r'set\((ZEROVO_[A-Z_]+)\s+"([^"]*)"\s*\n?\s*CACHE', text):
        defaults[name] = value.replace("${CMAKE_SOURCE_DIR}", SOURCE_ROOT)
    if "ZEROVO_SERVICE_ORIGIN" not in defaults or "ZEROVO_UPDATER_PUBKEY_FILE" not in defaults:
        fail("cannot read the deployment values of cmake/DeploymentValues.cmake")
    return defaults


def configure_values(definitions, public_key):
    """Every deployment value, set explicitly: -D's value or the default, and the public key."""
    values = deployment_defaults()
    for definition in definitions:
        name, equals, value = definition.partition("=")
        name = name.split(":")[0]
        if not equals:
            fail("-D wants NAME=VALUE, got " + definition)
        if name == "ZEROVO_UPDATER_PUBKEY_FILE":
            fail("give the public key with --public-key, not -D ZEROVO_UPDATER_PUBKEY_FILE")
        values[name] = value
    values["ZEROVO_UPDATER_PUBKEY_FILE"] = public_key
    return values


def build_package(build_dir, values, jobs):
    """Configures a shipping build (never the test build) with exactly these values and builds
    its package."""
    run("cmake", "-S", SOURCE_ROOT, "-B", build_dir, "-G", "Ninja",
        "-DCMAKE_BUILD_TYPE=Release", "-DZEROVO_BUILD_TESTS=OFF", "-DZEROVO_TEST_BUILD=OFF",
        *["-D%s=%s" % item for item in sorted(values.items())])
    if cache_value(build_dir, "ZEROVO_TEST_BUILD") not in ("OFF", "FALSE", "0", "NO"):
        fail(build_dir + " is a test build: it must never be released")
    for name, value in values.items():
        if cache_value(build_dir, name) != value:
            fail("the build folder did not take %s=%s" % (name, value))
    run("cmake", "--build", build_dir, "--target", "deb", *(["-j", str(jobs)] if jobs else []))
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


def program_of(package):
    """The bytes of the program inside the package."""
    tar = run("dpkg-deb", "--fsys-tarfile", package, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        try:
            member = archive.extractfile(PROGRAM_IN_PACKAGE)
        except KeyError:
            member = None
        if member is None:
            fail("the package holds no program at " + PROGRAM_IN_PACKAGE[1:])
        return member.read()


def key_id(public_key_text):
    """The key id of a minisign public-key file's text, as minisign prints it."""
    lines = public_key_text.splitlines()
    raw = base64.b64decode(lines[1]) if len(lines) >= 2 else b""
    if len(raw) != 42 or raw[:2] != b"Ed":
        fail("not a minisign public key: " + repr(public_key_text[:60]))
    return raw[2:10][::-1].hex().upper()


class TrustedByProgram:
    """What the built program trusts, read back from its bytes: the public-key file it embeds
    (base64 of the file, which begins "untrusted comment:") and its update endpoint."""

    def __init__(self, program):
        keys = set(re.findall(rb"dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]+={0,2}", program))
        if len(keys) != 1:
            fail("expected one public key in the built program, found %d" % len(keys))
        self.key_text = base64.b64decode(keys.pop()).decode()
        self.key_id = key_id(self.key_text)
        endpoints = set(re.findall(rb"https://[A-Za-z0-9.:\[\]-]+" + re.escape(
            ENDPOINT_PATH.encode()), program))
        if len(endpoints) != 1:
            fail("expected one update endpoint in the built program, found %d" % len(endpoints))
        self.endpoint = endpoints.pop().decode()
        self.origin = self.endpoint[:-len(ENDPOINT_PATH)]
        self.test_build = TEST_BUILD_MARK in program


def check_url_base(url_base, allow_loopback_http):
    parts = urllib.parse.urlsplit(url_base)
    loopback_http = (allow_loopback_http and parts.scheme == "http"
                     and parts.hostname in ("127.0.0.1", "localhost", "::1"))
    if (parts.scheme != "https" and not loopback_http) or not parts.netloc:
        fail("--url-base must be an https:// address, got " + url_base)
    if parts.query or parts.fragment:
        fail("--url-base must be a plain folder address, got " + url_base)


def key_needs_password(secret_key):
    """Whether the secret key is encrypted (minisign's key derivation "Sc"), not "-W" plain."""
    with open(secret_key) as file:
        lines = file.read().splitlines()
    try:
        raw = base64.b64decode(lines[1])
    except (IndexError, ValueError):
        fail("not a minisign secret key: " + secret_key)
    return raw[2:4] != b"\0\0"


def read_password(args):
    """The key's password, from the file, the environment or the terminal; None for a key made
    without one."""
    if args.password_file:
        with open(args.password_file, encoding="utf-8") as file:
            return file.readline().rstrip("\r\n")
    if PASSWORD_VARIABLE in os.environ:
        return os.environ[PASSWORD_VARIABLE]
    if not key_needs_password(args.secret_key):
        return None
    if not sys.stdin.isatty():
        fail("the secret key has a password: give it with --password-file or %s"
             % PASSWORD_VARIABLE)
    return getpass.getpass("Password of %s: " % args.secret_key)


def sign(secret_key, password, message, signature_file, comment):
    if os.path.exists(signature_file):
        os.remove(signature_file)
    command = ["minisign", "-S", "-s", secret_key, "-m", message, "-x", signature_file,
               "-t", comment]
    done = subprocess.run(command, input=None if password is None else password + "\n",
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail("minisign could not sign %s: %s" % (message, (done.stderr or done.stdout).strip()))


def check_password(secret_key, password):
    """Signs a scrap file, so that a wrong password shows before the long build."""
    with tempfile.TemporaryDirectory(prefix="zerovo-release-") as scratch:
        scrap = os.path.join(scratch, "scrap")
        with open(scrap, "w") as file:
            file.write("password check\n")
        sign(secret_key, password, scrap, scrap + ".minisig", "password check")


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--secret-key", required=True, help="minisign secret key file")
    parser.add_argument("--url-base", required=True,
                        help="https address of the folder the package is published in")
    parser.add_argument("--password-file",
                        help="a file whose first line is the secret key's password")
    notes = parser.add_mutually_exclusive_group()
    notes.add_argument("--notes", default="", help="release notes shown to the user")
    notes.add_argument("--notes-file", help="a file holding the release notes")
    parser.add_argument("--out", default=os.path.join(SOURCE_ROOT, "out", "release"))
    parser.add_argument("--build-dir", default=os.path.join(SOURCE_ROOT, "build-package"))
    parser.add_argument("--jobs", type=int, default=0, help="parallel build jobs")
    parser.add_argument("--package", help="sign this package instead of building one")
    parser.add_argument("--public-key", default=os.path.join(SOURCE_ROOT, "config", "updater.pub"),
                        help="the public key the program is built with and the signature must "
                             "verify with")
    parser.add_argument("--pub-date", default=None, help="RFC 3339 time (default: now, UTC)")
    parser.add_argument("-D", dest="definitions", action="append", default=[],
                        help="NAME=VALUE, a deployment value for CMake's configure step")
    args = parser.parse_args()

    if not os.path.isfile(args.secret_key):
        fail("no secret key file at " + args.secret_key)
    secret_key = os.path.abspath(args.secret_key)
    if os.path.commonpath([secret_key, SOURCE_ROOT]) == SOURCE_ROOT:
        fail("the secret key must be kept outside the repository: " + secret_key)
    public_key = os.path.abspath(args.public_key)
    with open(public_key) as file:
        given_key_id = key_id(file.read())
    url_base = args.url_base.rstrip("/")
    check_url_base(url_base, allow_loopback_http=bool(args.package))
    if args.notes_file:
        with open(args.notes_file, encoding="utf-8") as file:
            release_notes = file.read().strip()
    else:
        release_notes = args.notes
    password = read_password(args)
    check_password(secret_key, password)

    if args.package:
        if args.definitions:
            fail("-D applies to a build; --package signs a package that is already built")
        package = os.path.abspath(args.package)
    else:
        package = build_package(os.path.abspath(args.build_dir),
                                configure_values(args.definitions, public_key), args.jobs)
    trusted = TrustedByProgram(program_of(package))
    if trusted.test_build:
        if not args.package:
            fail("the built program is a test build: it must never be released")
        check_url_base(url_base, allow_loopback_http=True)
        print("make_release: a test build: it takes its key from the environment; the signature "
              "is checked against " + public_key, file=sys.stderr)
        with open(public_key) as file:
            trusted_key = file.read()
    else:
        check_url_base(url_base, allow_loopback_http=False)
        if trusted.key_id != given_key_id:
            fail("the program in %s trusts the key %s, not the key %s of %s"
                 % (package, trusted.key_id, given_key_id, public_key))
        trusted_key = trusted.key_text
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
    sign(secret_key, password, published, signature_file,
         "mirelo-zerovo %s %s" % (version, name))
    # Checked against the key the program holds, as every installed copy will check it.
    with tempfile.TemporaryDirectory(prefix="zerovo-release-") as scratch:
        key_file = os.path.join(scratch, "trusted.pub")
        with open(key_file, "w") as file:
            file.write(trusted_key)
        checked = subprocess.run(["minisign", "-V", "-q", "-p", key_file, "-m", published, "-x",
                                  signature_file], capture_output=True, text=True)
    if checked.returncode != 0:
        os.remove(signature_file)
        fail("the signature does not verify with the key %s that the program trusts: %s"
             % (key_id(trusted_key), (checked.stderr or checked.stdout).strip()))
    with open(signature_file, "rb") as file:
        signature = base64.b64encode(file.read()).decode()

    manifest = {"version": version, "notes": release_notes,
                "pub_date": args.pub_date or utc_now(),
                "platforms": {target: {"url": url_base + "/" + name, "signature": signature}}}
    manifest_file = os.path.join(args.out, "latest.json")
    with open(manifest_file, "w", encoding="utf-8") as file:
        json.dump(manifest, file, indent=2, ensure_ascii=False)
        file.write("\n")
    print("version %s for %s" % (version, target))
    print("trusted key id %s" % key_id(trusted_key))
    print("update endpoint %s (origin %s)" % (trusted.endpoint, trusted.origin))
    print(published)
    print(signature_file)
    print(manifest_file)


if __name__ == "__main__":
    main()
