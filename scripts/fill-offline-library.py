#!/usr/bin/env python3
"""Fills the offline library with a few generated samples, so that the offline page has
something to list and play: small real WAV files (16-bit mono, 44.1 kHz, made with Python's
wave module) in the download folder, and one entry each in the settings file's
`offline_library`, in the form the program reads.

Run it while the program is closed (the program saves the settings file whole). It works on the
home folder of the environment, so a throwaway home keeps your own settings out of it:

    HOME=/tmp/zerovo-try python3 scripts/fill-offline-library.py
    HOME=/tmp/zerovo-try build-test/src/mirelo-zerovo

Entries already in the library are kept; samples of an earlier run are replaced.
"""

import argparse
import datetime
import json
import math
import os
import random
import re
import struct
import sys
import tempfile
import wave

APP_ID = "com.mirelotavrin.zerovo"
SETTINGS_NAME = "mirelo-settings.json"
RATE = 44100

# title, file name, genre, bpm, key, instrument, sample type, sound
SAMPLES = [
    ("Deep Kick", "zerovo-demo-deep-kick.wav", "Techno", 128, None, "Kick", "one-shot", "kick"),
    ("Closed Hat", "zerovo-demo-closed-hat.wav", "House", 124, None, "Hi-hat", "one-shot", "hat"),
    ("Sub Bass A", "zerovo-demo-sub-bass-a.wav", "Trap", 140, "Am", "Bass", "one-shot", "bass"),
    ("Warm Pad", "zerovo-demo-warm-pad.wav", "Ambient", None, "C", "Pad", "loop", "pad"),
    ("مقسوم Groove", "zerovo-demo-maqsum-groove.wav", "مقسوم", 100, "D", "Darbuka", "loop",
     "groove"),
]


def home():
    value = os.environ.get("HOME")
    if not value:
        sys.exit("fill-offline-library: HOME is not set")
    return value


def settings_path():
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(home(), ".local", "share")
    return os.path.join(data, APP_ID, SETTINGS_NAME)


def default_download_folder():
    """The XDG download folder (user-dirs.dirs, else ~/Downloads) joined with "Mirelo Zerovo",
    as the program makes it."""
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(home(), ".config")
    folder = os.path.join(home(), "Downloads")
    try:
        with open(os.path.join(config, "user-dirs.dirs"), encoding="utf-8") as dirs:
            for line in dirs:
                found = re.match(r'\s*XDG_DOWNLOAD_DIR\s*=\s*"(.*)"\s*$', line)
                if found:
                    value = found.group(1)
                    if value.startswith("$HOME"):
                        value = home() + value[len("$HOME"):]
                    if value.startswith("/"):
                        folder = value
    except FileNotFoundError:
        pass
    return os.path.join(folder, "Mirelo Zerovo")


def sound(kind, seconds):
    """The samples of one sound, floats in -1..1."""
    rng = random.Random(kind)
    count = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(count):
        t = i / RATE
        if kind == "kick":
            phase += 2 * math.pi * (45 + 120 * math.exp(-t * 30)) / RATE
            value = math.sin(phase) * math.exp(-t * 6)
        elif kind == "hat":
            value = (rng.random() * 2 - 1) * math.exp(-t * 40) * 0.6
        elif kind == "bass":
            value = math.tanh(2 * math.sin(2 * math.pi * 55 * t)) * math.exp(-t * 1.5) * 0.8
        elif kind == "pad":
            value = sum(math.sin(2 * math.pi * f * t) for f in (261.6, 329.6, 392.0)) / 3
            value *= min(1.0, t * 2) * min(1.0, (seconds - t) * 2) * 0.6
        else:  # a darbuka-like pattern: dum, tek, tek, dum, tek at 100 BPM
            beat = 60 / 100 / 2
            step = int(t / beat)
            local = t - step * beat
            if step % 8 in (0, 3):
                value = math.sin(2 * math.pi * 90 * local) * math.exp(-local * 12)
            elif step % 8 in (2, 5, 6):
                value = (rng.random() * 2 - 1) * math.exp(-local * 50) * 0.5
            else:
                value = 0.0
        out.append(value)
    return out


def write_wav(path, values):
    with wave.open(path, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 30000))
                                  for v in values))


def write_json(path, value):
    """Replaces the file whole, as the program does."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".fill-")
    with os.fdopen(handle, "w", encoding="utf-8") as file:
        json.dump(value, file, indent=2, ensure_ascii=False)
        file.write("\n")
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.parse_args()

    path = settings_path()
    settings = {}
    if os.path.exists(path):
        try:
            with open(path, encoding="utf-8") as file:
                settings = json.load(file)
        except (OSError, ValueError) as error:
            sys.exit("fill-offline-library: cannot read %s (%s); nothing was changed" %
                     (path, error))
        if not isinstance(settings, dict):
            sys.exit("fill-offline-library: %s does not hold an object; nothing was changed" %
                     path)
    folder = settings.get("download_folder") or default_download_folder()
    os.makedirs(folder, exist_ok=True)

    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    ours = {"zerovo-demo-%d" % n for n in range(len(SAMPLES))}
    library = [entry for entry in settings.get("offline_library") or []
               if isinstance(entry, dict) and entry.get("asset_id") not in ours]
    for n, (title, filename, genre, bpm, key, instrument, kind, shape) in enumerate(SAMPLES):
        seconds = 4.0 if kind == "loop" else 1.0
        write_wav(os.path.join(folder, filename), sound(shape, seconds))
        library.append({
            "asset_id": "zerovo-demo-%d" % n,
            "title": title,
            "filename": filename,
            "genre": genre,
            "instrument": instrument,
            "bpm": bpm,
            "musical_key": key,
            "sample_type": kind,
            "duration_ms": int(seconds * 1000),
            "downloaded_at": (now - datetime.timedelta(minutes=n)).strftime("%Y-%m-%dT%H:%M:%SZ"),
        })
    settings["download_folder"] = folder
    settings["offline_library"] = library
    write_json(path, settings)
    print("%d samples in %s" % (len(SAMPLES), folder))
    print("library entries in %s" % path)


if __name__ == "__main__":
    main()
