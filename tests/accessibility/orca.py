#!/usr/bin/python3
"""Debian's screen reader, Orca, over the editor: moving by lines and by
words in a small file, Orca speaks the lines the file holds and finds its
words at their offsets.

    orca.py PROGRAM

Run inside an X server and a D-Bus session of its own (CTest runs it under
xvfb-run and dbus-run-session). Orca speaks through speech-dispatcher's dummy
output module and writes what it speaks to its debug log, which is read
back. Prints "N passed, N failed" and exits non-zero when a check failed.

Orca is a program of its own that reacts in its own time: a run in which it
was slow to start or to follow the keys (a busy machine) is tried again, up
to three times, and the last run's checks count.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

# The file starts with two byte-order marks: the first is the file's mark,
# read as its encoding, the second a U+FEFF at the start of the text, which
# counts one character as a CR LF counts two.
LINES = ["\ufeffalpha beta", "gamma delta", "epsilon zeta"]
TEXT = "".join(line + "\r\n" for line in LINES)
FILE = "\ufeff" + TEXT

passed = 0
failed = 0
failures = []


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        failures.append(f"FAIL: {what} {detail}")


def spoken(log):
    try:
        with open(log, encoding="utf-8", errors="replace") as file:
            text = file.read()
    except FileNotFoundError:
        return "", []
    return text, re.findall(r"SPEECH OUTPUT: '([^']*)'", text)


def attempt(program):
    root = tempfile.mkdtemp(prefix="vn-orca-")
    env = dict(os.environ)
    for name in ("config", "data", "cache", "state", "runtime", "home", "prefs"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    env.update(
        XDG_CONFIG_HOME=os.path.join(root, "config"),
        XDG_DATA_HOME=os.path.join(root, "data"),
        XDG_CACHE_HOME=os.path.join(root, "cache"),
        XDG_STATE_HOME=os.path.join(root, "state"),
        XDG_RUNTIME_DIR=os.path.join(root, "runtime"),
        HOME=os.path.join(root, "home"),
    )
    env.pop("SESSION_MANAGER", None)
    # No sound device here: speech goes to the dummy module.
    os.makedirs(os.path.join(root, "config", "speech-dispatcher"))
    with open(os.path.join(root, "config", "speech-dispatcher", "speechd.conf"), "w") as file:
        file.write("DefaultModule dummy\n")
    path = os.path.join(root, "words.txt")
    with open(path, "wb") as file:
        file.write(FILE.encode("utf-8"))
    log = os.path.join(root, "orca.log")

    orca = subprocess.Popen(
        ["orca", "--debug-file", log, "-u", os.path.join(root, "prefs")],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    editor = None
    keys = ["Down", "Down", "Up", "Home", "ctrl+Right", "ctrl+Right", "ctrl+Right"]
    try:
        # Orca writes its log as it closes: the keys are paced, and the log
        # read once Orca has ended.
        time.sleep(8)
        editor = subprocess.Popen(
            [program, path],
            env=dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
        )
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(editor.pid)],
            capture_output=True,
            text=True,
            timeout=60,
        ).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=60)
        time.sleep(3)
        for key in keys:
            subprocess.run(["xdotool", "key", key], check=True, timeout=60)
            time.sleep(1.5)
    finally:
        orca.terminate()
        try:
            orca.wait(timeout=20)
        except subprocess.TimeoutExpired:
            orca.kill()
            orca.wait()
        if editor:
            editor.kill()
            editor.wait()

    text, speech = spoken(log)
    check("Orca started", "Screen reader on." in speech, repr(speech[:3]))
    # The line at the caret on focus, then the lines Down, Down and Up reach.
    wanted = [line.lstrip("\ufeff") for line in (LINES[0], LINES[1], LINES[2], LINES[1])]
    said = [s.strip().strip("\ufeff").rstrip(".") for s in speech]
    found = 0
    for line in said:
        if found < len(wanted) and line == wanted[found]:
            found += 1
    check("the lines spoken, in order", found == len(wanted), repr(said))
    # By words: Orca asks for the word at each offset it passes.
    words = re.findall(r"Word at (\d+) is '([^']*)' \((\d+)-(\d+)\)", text)
    check("Orca asked for words", len(words) >= 4, repr(words))
    for offset, word, start, end in words:
        check(
            f"the word at {offset}",
            TEXT[int(start) : int(end)] == word
            and word.strip() in " ".join(LINES).lstrip("\ufeff").split(),
            f"Orca read {word!r} at {start}-{end}, the file has {TEXT[int(start):int(end)]!r}",
        )
    check(
        "a word spoken after moving by words",
        any(s.strip() in ("delta", "gamma", "epsilon", "zeta") for s in said[-6:]),
        repr(said[-6:]),
    )


def main():
    global passed, failed
    for run in range(1, 4):
        passed, failed = 0, 0
        failures.clear()
        attempt(sys.argv[1])
        if not failed:
            break
        print(f"run {run}: " + "; ".join(failures), flush=True)
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
