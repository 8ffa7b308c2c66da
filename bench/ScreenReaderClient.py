#!/usr/bin/python3
"""A screen reader's load on the editor, for the key benchmarks:

    ScreenReaderClient.py PROGRAM ARGUMENTS...

Runs PROGRAM on the xcb platform with Qt's accessibility bridge on, and
listens on the accessibility bus (AT-SPI, through pyatspi) as a screen reader
does: after every caret, text and selection event of the program it asks for
the caret, for the line, the word and the character at it, and for the
attributes there. Run inside an X
server and a D-Bus session of its own (bench/Driver.cpp starts it under
xvfb-run and dbus-run-session). The program's standard output is passed on;
the client adds reader_events and reader_queries (what it asked) and exits
with the program's status.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BOUNDARIES = (
    pyatspi.TEXT_BOUNDARY_LINE_START,
    pyatspi.TEXT_BOUNDARY_WORD_START,
    pyatspi.TEXT_BOUNDARY_CHAR,
)


def main():
    counts = {"events": 0, "queries": 0}

    def listen(event):
        counts["events"] += 1
        try:
            text = event.source.queryText()
            caret = text.caretOffset
            for boundary in BOUNDARIES:
                text.getTextAtOffset(caret, boundary)
            text.getAttributes(caret)
            counts["queries"] += 2 + len(BOUNDARIES)
        except Exception:
            pass

    # Listening first starts the accessibility bus the program then finds.
    pyatspi.Registry.registerEventListener(
        listen,
        "object:text-caret-moved",
        "object:text-changed:insert",
        "object:text-changed:delete",
        "object:text-selection-changed",
    )
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen(sys.argv[1:], env=env)
    context = GLib.MainContext.default()
    while program.poll() is None:
        while context.pending():
            context.iteration(False)
        time.sleep(0.001)
    print(f"reader_events={counts['events']}", flush=True)
    print(f"reader_queries={counts['queries']}", flush=True)
    return program.returncode


if __name__ == "__main__":
    sys.exit(main())
