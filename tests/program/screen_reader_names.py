"""Reads the main window the way a screen reader does: over the accessibility bus (AT-SPI).

   screen_reader_names.py PROGRAM [CATALOGUE]

Starts PROGRAM (a portable copy; the caller gives it a display, a session bus and a locale of
their own), waits for its main window on the bus, checks that each control below is there with
its name and role, then ends the program with SIGTERM and expects status 0. With CATALOGUE (a
.po file) the names expected are its translations of the ones below.
"""
import os
import re
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# what | roles a screen reader may be told | the name it must read | whether this object
# itself takes the focus (what a screen reader announces on Tab)
TOOLBAR = ("搜索", "终止", "保存", "进程", "创建", "合并", "主页", "关于", "退出")
CASES = [(f"toolbar button {c}", {"push button"}, c, True) for c in TOOLBAR] + [
    ("de-duplicate check box", {"check box"}, "去重", True),
    ("interval field", {"spin button"}, "搜索间隔[秒]", True),
    ("engine field", {"combo box"}, "搜索引擎", False),
    ("engine field's entry", {"text", "entry"}, "搜索引擎", True),
    ("result list", {"list", "table", "tree table"}, "电邮列表", True),
    ("keyword editor", {"text", "entry"}, "搜索关键字列表", True),
]

# The main window is told by the start of its title, in the language it is shown in.
MAIN_TITLE = "『岚雀电邮搜索』 V%s"
WAIT_SECONDS = 20


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def objects(node):
    """(role, name, focusable) of every object under node, node included."""
    found = []
    stack = [node]
    while stack:
        n = stack.pop()
        try:
            states = n.get_state_set()
            found.append((n.get_role_name(), n.get_name() or "", states.contains(Atspi.StateType.FOCUSABLE)))
            stack.extend(children(n))
        except GLib.Error:
            continue  # gone while read: the next round reads it again
    return found


def main_window(pid, title_start):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() != pid:
                continue
            for frame in children(app):
                if frame.get_role_name() == "frame" and (frame.get_name() or "").startswith(title_start):
                    return frame
        except GLib.Error:
            continue
    return None


def translations(po):
    """msgid -> msgstr of a catalogue's one-line entries."""
    out = {}
    msgid = None
    with open(po, encoding="utf-8") as f:
        for line in f:
            m = re.fullmatch(r'(msgid|msgstr) "(.*)"\n?', line)
            if m and m.group(1) == "msgid":
                msgid = m.group(2)
            elif m and msgid is not None and m.group(2):
                out[msgid] = m.group(2)
                msgid = None
    return out


def missing(found, cases):
    out = []
    for what, roles, name, focusable in cases:
        if not any(r in roles and n == name and (f or not focusable) for r, n, f in found):
            out.append(f"{what}: no {'focusable ' if focusable else ''}{'/'.join(sorted(roles))} named \"{name}\"")
    return out


def end(program, log):
    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        return f"still running {WAIT_SECONDS} s after SIGTERM"
    if status != 0:
        return f"exit status {status} after SIGTERM; its output:\n{open(log, encoding='utf-8', errors='replace').read()}"
    return None


def run(path, catalogue):
    cases = CASES
    title = MAIN_TITLE
    if catalogue:
        english = translations(catalogue)
        absent = [name for _, _, name, _ in CASES if name not in english] + [t for t in [MAIN_TITLE] if t not in english]
        if absent:
            print(f"FAIL: {catalogue} has no translation of {', '.join(absent)}", file=sys.stderr)
            return 1
        cases = [(what, roles, english[name], focusable) for what, roles, name, focusable in CASES]
        title = english[MAIN_TITLE]
    log = os.path.join(os.path.dirname(path), "log")
    with open(log, "wb") as out:
        program = subprocess.Popen([path], stdout=out, stderr=subprocess.STDOUT)
    problems = []
    found = []
    deadline = time.monotonic() + WAIT_SECONDS
    frame = None
    try:
        while time.monotonic() < deadline and program.poll() is None:
            frame = main_window(program.pid, title.split("%s")[0])
            if frame is not None:
                found = objects(frame)
                problems = missing(found, cases)
                if not problems:
                    break
            time.sleep(0.2)
        if program.poll() is not None:
            problems = [f"the program ended by itself with status {program.returncode}"]
        elif frame is None:
            problems = [f"no main window on the accessibility bus within {WAIT_SECONDS} s"]
    finally:
        if program.poll() is None:
            ending = end(program, log)
            if ending:
                problems.append(ending)
    for p in problems:
        print(f"FAIL: {p}", file=sys.stderr)
    if problems and found:
        print("What the bus shows (role, name, focusable):", file=sys.stderr)
        for role, name, focusable in found:
            print(f"  {role} \"{name}\"{' focusable' if focusable else ''}", file=sys.stderr)
    if not problems:
        for what, _, name, _ in cases:
            print(f"ok: {what} reads \"{name}\"")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None))
