#!/usr/bin/python3
"""Reads the editor as a screen reader does, through the desktop's
accessibility bus (AT-SPI, with pyatspi): the text at every offset, the caret
after moves, and the events that typing and Backspace send.

    screenreader.py PROGRAM

Run inside an X server and a D-Bus session of its own (CTest runs it under
xvfb-run and dbus-run-session); the accessibility bus is started on demand by
the session bus. The program runs with its own settings folders, on a small
file of awkward text: CR LF lines, a U+FEFF, an emoji, a combining mark.
Prints "N passed, N failed" and exits non-zero when a check failed.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

TEXT = "one two\r\nthree \ufeff four\r\n\U0001F600 five e\u0301 six\r\nlast"

passed = 0
failed = 0


def check(what, got, wanted):
    global passed, failed
    if got == wanted:
        passed += 1
    else:
        failed += 1
        print(f"FAIL: {what}: got {got!r}, wanted {wanted!r}", flush=True)


def pump(seconds, until=None):
    """Runs the main loop, delivering events, until `until` holds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until and until():
            return True
        time.sleep(0.01)
    return bool(until and until())


def find_text(accessible):
    try:
        if "EditableText" in pyatspi.listInterfaces(accessible) and accessible.getState().contains(
            pyatspi.STATE_MULTI_LINE
        ):
            return accessible
    except Exception:
        return None
    for i in range(accessible.childCount):
        found = find_text(accessible.getChildAtIndex(i))
        if found:
            return found
    return None


def editor_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app and app.get_process_id() == pid:
                return find_text(app)
        except Exception:
            pass
    return None


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=60)


def main():
    program = sys.argv[1]
    root = tempfile.mkdtemp(prefix="vn-screenreader-")
    env = dict(os.environ)
    for name in ("config", "data", "cache", "state", "runtime", "home"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    env.update(
        XDG_CONFIG_HOME=os.path.join(root, "config"),
        XDG_DATA_HOME=os.path.join(root, "data"),
        XDG_CACHE_HOME=os.path.join(root, "cache"),
        XDG_STATE_HOME=os.path.join(root, "state"),
        XDG_RUNTIME_DIR=os.path.join(root, "runtime"),
        HOME=os.path.join(root, "home"),
        QT_QPA_PLATFORM="xcb",
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
    )
    env.pop("SESSION_MANAGER", None)
    path = os.path.join(root, "awkward.txt")
    with open(path, "wb") as file:
        file.write(TEXT.encode("utf-8"))

    events = []

    def listen(event):
        events.append((event.type, event.detail1, event.detail2, event.any_data))

    # Listening first starts the accessibility bus the program then finds.
    pyatspi.Registry.registerEventListener(
        listen, "object:text-caret-moved", "object:text-changed:insert", "object:text-changed:delete"
    )
    process = subprocess.Popen([program, path], env=env)
    try:
        editor = None
        deadline = time.monotonic() + 60
        while not editor and time.monotonic() < deadline:
            pump(0.2)
            editor = editor_of(process.pid)
        if not editor:
            print("FAIL: the editor never appeared on the accessibility bus")
            print("0 passed, 1 failed")
            return 1
        text = editor.queryText()
        pump(60, lambda: text.characterCount == len(TEXT))

        # The text at every offset, and over the whole.
        check("character count", text.characterCount, len(TEXT))
        check("whole text", text.getText(0, -1), TEXT)
        for offset, character in enumerate(TEXT):
            check(
                f"character at {offset}",
                text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_CHAR),
                (character, offset, offset + 1),
            )
            check(f"text from {offset}", text.getText(offset, len(TEXT)), TEXT[offset:])
        line_starts = [0] + [i + 2 for i in range(len(TEXT)) if TEXT.startswith("\r\n", i)]
        for number, start in enumerate(line_starts):
            end = line_starts[number + 1] if number + 1 < len(line_starts) else len(TEXT)
            check(
                f"line {number + 1}",
                text.getTextAtOffset(start + 1, pyatspi.TEXT_BOUNDARY_LINE_START),
                (TEXT[start:end], start, end),
            )

        # The caret after moves, as the events report it and as asked for.
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
            capture_output=True,
            text=True,
            timeout=60,
        ).stdout.split()[0]
        xdotool("windowfocus", "--sync", window)

        def caret_after(keys, wanted):
            del events[:]
            xdotool("key", "--clearmodifiers", *keys)
            pump(
                10,
                lambda: any(e[0] == "object:text-caret-moved" and e[1] == wanted for e in events),
            )
            moved = [e[1] for e in events if e[0] == "object:text-caret-moved"]
            check(f"caret event after {' '.join(keys)}", moved[-1:] or None, [wanted])
            check(f"caret after {' '.join(keys)}", text.caretOffset, wanted)

        caret_after(["ctrl+End"], len(TEXT))
        caret_after(["ctrl+Home"], 0)
        caret_after(["Down"], line_starts[1])
        caret_after(["End"], line_starts[2] - 2)
        caret_after(["Down", "End"], line_starts[3] - 2)
        caret_after(["Home"], line_starts[2])
        caret_after(["Right", "Right"], line_starts[2] + 2)
        check(
            "word at the caret",
            text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_WORD_START)[0].strip(),
            "five",
        )

        # Typing and Backspace: the events carry the offset and the text.
        at = text.caretOffset
        del events[:]
        xdotool("type", "--delay", "50", "x")
        pump(10, lambda: any(e[0] == "object:text-changed:insert" for e in events))
        inserted = [(e[1], e[2], e[3]) for e in events if e[0] == "object:text-changed:insert"]
        check("insert event after typing", inserted, [(at, 1, "x")])
        check("text after typing", text.getText(0, -1), TEXT[:at] + "x" + TEXT[at:])
        del events[:]
        xdotool("key", "--clearmodifiers", "BackSpace")
        pump(10, lambda: any(e[0] == "object:text-changed:delete" for e in events))
        removed = [(e[1], e[2], e[3]) for e in events if e[0] == "object:text-changed:delete"]
        check("delete event after Backspace", removed, [(at, 1, "x")])
        check("text after Backspace", text.getText(0, -1), TEXT)

        # A selection over the emoji, one character, and the space after it.
        xdotool("key", "--clearmodifiers", "Home", "shift+Right", "shift+Right")
        start = line_starts[2]
        pump(10, lambda: text.getNSelections() == 1 and text.getSelection(0) == (start, start + 2))
        check("selections", text.getNSelections(), 1)
        check("selection", tuple(text.getSelection(0)), (start, start + 2))
        check("selected text", text.getText(start, start + 2), TEXT[start : start + 2])
    finally:
        process.kill()
        process.wait()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
