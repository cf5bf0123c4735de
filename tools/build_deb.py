#!/usr/bin/env python3
"""Builds the Debian package of a configured and built tree: its `cmake --install` under /usr,
the binaries stripped, the manual pages compressed, the copyright and changelog in
/usr/share/doc/mirelo-zerovo, and a control
file whose dependencies dpkg-shlibdeps computes from the program, plus pkexec, which the updater
calls to install the next package. Prints the package's path.

Usage: build_deb.py --build-dir DIR --version VERSION --output-dir DIR
                    [--replace PATH=FILE ...]

--replace puts FILE at PATH (relative to the installation root, e.g. usr/bin/mirelo-zerovo) in
place of the installed file; the tests use it to package a second build of the program.
"""

import argparse
import datetime
import email.utils
import gzip
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean

PACKAGE = "mirelo-zerovo"
MAINTAINER = "Mirelo Tavrin <desktop@mirelotavrin.com>"
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(HERE)
# The updater runs `pkexec … apt-get install` on the next package.
EXTRA_DEPENDS = ["pkexec"]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def install_tree(build_dir, root):
    env = dict(os.environ, DESTDIR=root)
    run("cmake", "--install", build_dir, "--prefix", "/usr", env=env, stdout=subprocess.DEVNULL)


def replace_files(root, replacements):
    for replacement in replacements:
        path, _, source = replacement.partition("=")
        if not path or not source:
            sys.exit("--replace wants PATH=FILE, got " + replacement)
        target = os.path.join(root, path.lstrip("/"))
        if not os.path.isfile(target):
            sys.exit("--replace: the installation has no file " + path)
        shutil.copyfile(source, target)


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def elf_files(root):
    """The paths of the ELF files under root, symbolic links left out."""
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if not os.path.islink(path) and is_elf(path):
                yield path


def strip_binaries(root):
    """As dh_strip does: no symbols, no comment or note sections (the build id stays)."""
    for path in elf_files(root):
        run("strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note",
            path)


def write_docs(root, version):
    docs = os.path.join(root, "usr", "share", "doc", PACKAGE)
    os.makedirs(docs, exist_ok=True)
    shutil.copyfile(os.path.join(SOURCE_ROOT, "packaging", "copyright"),
                    os.path.join(docs, "copyright"))
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or int(
        datetime.datetime.now(datetime.timezone.utc).timestamp())
    changelog = ("%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n"
                 % (PACKAGE, version, version, MAINTAINER,
                    email.utils.formatdate(epoch, usegmt=False)))
    # gzip -9n: no name and no time stamp in the header, so the bytes depend on the text only.
    with open(os.path.join(docs, "changelog.gz"), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as gz:
            gz.write(changelog.encode())


def compress_manual_pages(root):
    """As dh_compress does: every manual page gzip -9n compressed, so no name or time stamp."""
    manuals = os.path.join(root, "usr", "share", "man")
    for folder, _, files in os.walk(manuals):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(".gz") or os.path.islink(path):
                continue
            with open(path, "rb") as source, open(path + ".gz", "wb") as raw:
                with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw,
                                   mtime=0) as gz:
                    gz.write(source.read())
            os.remove(path)


def normalise_modes(root):
    for folder, folders, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            executable = os.stat(path).st_mode & stat.S_IXUSR
            os.chmod(path, 0o755 if executable else 0o644)


def shlib_depends(root):
    """dpkg-shlibdeps on every ELF file; it wants a debian/control beside it."""
    binaries = list(elf_files(root))
    with tempfile.TemporaryDirectory() as scratch:
        os.makedirs(os.path.join(scratch, "debian"))
        with open(os.path.join(scratch, "debian", "control"), "w") as file:
            file.write("Source: %s\n\nPackage: %s\nArchitecture: any\n" % (PACKAGE, PACKAGE))
        output = run("dpkg-shlibdeps", "-O", *["-e" + path for path in binaries], cwd=scratch,
                     capture_output=True, text=True).stdout
    depends = []
    for line in output.splitlines():
        key, _, value = line.partition("=")
        if key == "shlibs:Depends" and value.strip():
            depends += [item.strip() for item in value.split(",")]
    return depends


def size_and_md5sums(root):
    """The installed size in KiB, as dpkg-gencontrol counts it (each file rounded up, one for
    each folder), and the md5sums lines of every file but the symbolic links, folder by folder in
    name order."""
    size = 0
    md5sums = []
    for folder, folders, files in os.walk(root):
        folders.sort()
        size += len(folders)
        for name in sorted(files):
            path = os.path.join(folder, name)
            size += (os.lstat(path).st_size + 1023) // 1024
            if os.path.islink(path):
                continue
            with open(path, "rb") as file:
                digest = hashlib.md5(file.read()).hexdigest()
            md5sums.append("%s  %s\n" % (digest, os.path.relpath(path, root)))
    return size, md5sums


def write_control(root, version, architecture):
    size, md5sums = size_and_md5sums(root)
    depends = ", ".join(shlib_depends(root) + EXTRA_DEPENDS)
    control = (
        "Package: %s\n"
        "Version: %s\n"
        "Architecture: %s\n"
        "Maintainer: %s\n"
        "Installed-Size: %d\n"
        "Depends: %s\n"
        "Section: sound\n"
        "Priority: optional\n"
        "Description: Mirelo Zerovo desktop app\n"
        " The desktop client of the MIRELO ZEROVO sound-sample service: one window\n"
        " with the service's web application, or an offline page listing the samples\n"
        " on disk. Samples are saved into a download folder, kept in an offline\n"
        " library and can be dragged out of the window into other programs.\n"
        % (PACKAGE, version, architecture, MAINTAINER, size, depends))
    debian = os.path.join(root, "DEBIAN")
    os.makedirs(debian)
    with open(os.path.join(debian, "control"), "w") as file:
        file.write(control)
    with open(os.path.join(debian, "md5sums"), "w") as file:
        file.writelines(md5sums)
    for name in ("control", "md5sums"):
        os.chmod(os.path.join(debian, name), 0o644)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--replace", action="append", default=[])
    args = parser.parse_args()

    architecture = run("dpkg", "--print-architecture", capture_output=True,
                       text=True).stdout.strip()
    os.makedirs(args.output_dir, exist_ok=True)
    output = os.path.join(os.path.abspath(args.output_dir),
                          "%s_%s_%s.deb" % (PACKAGE, args.version, architecture))
    with tempfile.TemporaryDirectory(prefix="zerovo-deb-") as stage:
        root = os.path.join(stage, "root")
        install_tree(os.path.abspath(args.build_dir), root)
        replace_files(root, args.replace)
        strip_binaries(root)
        write_docs(root, args.version)
        compress_manual_pages(root)
        normalise_modes(root)
        write_control(root, args.version, architecture)
        run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, output,
            stdout=subprocess.DEVNULL)
    print(output)


if __name__ == "__main__":
    main()
