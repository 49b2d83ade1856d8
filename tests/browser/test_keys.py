#!/usr/bin/env python3
"""How the page takes keys, end to end in one browser engine: serves the
built site on 127.0.0.1, has drive_keys.js type into it as one scenario
says, and judges the screens SNAP.COM wrote, what the driver observed and
the page's errors.

    test_keys.py --list
    test_keys.py --site build/web --snap SNAP.COM --out DIR [--executable PATH] [--node PATH]
                 browser.ENGINE.SCENARIO

Each scenario is a case in every engine (SCENARIOS below says where not),
which leaves what it saw in DIR/ENGINE-SCENARIO.

phone (Chromium only): a phone (Chromium's emulation) types CLOCK 80 1 1 with taps and the
  text field alone and sees the rejection; the screen fits its width, and
  in full screen, landscape, the screen and the keys fit the window.
more: the MORE button, then CLOCK 1 25 1: MORE is ended, the command typed
  whole and rejected for its row, in the emulator DOS started in.
pause, choice: PAUSE, and CHOICE /C:YN, get their key once they wait (N
  makes CHOICE's errorlevel 2), in the emulator DOS started in.
SCENARIO-nojspi (Chromium only): more, pause or choice without JavaScript
  Promise Integration, so in DOSBox-X's usual build, as in WebKit.
SCENARIO.plain-host: more, pause or choice served as a plain static host
  serves (no cross-origin isolation headers): where the usual build needs
  shared memory, the page loads itself again under its service worker,
  isolated, and its status line says why; nowhere else.
no-shared-memory (WebKit only): WebKitGTK without SharedArrayBuffer (no
  JSC_useSharedArrayBuffer), on a plain host: the status line warns at the
  prompt that MORE stops DOS, and says why as the page boots DOS again
  after the MORE button.
altgr: characters made with AltGr, as Windows and Linux send them, reach
  DOS as themselves; Ctrl and Ctrl+Alt with a letter stay chords.
screen (Chromium only): on a desktop, a DOS pixel is a whole number of
  device pixels, beside the text and in full screen, which fills more.
shortcuts: the browser's own keys stay the browser's and reach no DOS;
  others go to DOS; Tab stays on the screen, Ctrl+] leaves it.
restart: the page gives up (the test's server spoils the emulator's first
  downloads) and offers Restart; a burst of keys and Ctrl held down are
  still queued, and text is in the type field, when Restart is pressed. The
  new DOS, Restart hidden again, runs the start commands and the clock, gets
  none of the keys and the field is empty, but Ctrl, held across the
  Restart, makes a Ctrl+C there until it is let go; then ECHO PLAINWORD
  shows as typed.
exit: EXIT at the prompt ends DOSBox-X; the page says that DOS has ended,
  shows Restart and takes no commands; Restart boots a DOS that runs the
  start commands and the clock.
date: DOS's DATE shows the browser's local date after the boot, and the
  next day once DOS's own time, set by TIME to just before midnight, has
  passed it: from that date, and from the ends of a month, a year and
  February in leap years and others.
narrowed, phone-fullscreen, phone-fullscreen-noapi, landscape (Chromium
  only): the window narrowed, full screen left on a phone (with the
  Fullscreen API and without it, as on an iPhone), a phone on its side
  tapped to type and then in full screen: each time the clock is in the
  window, the page does not scroll sideways, and (on its side) the keys are
  in the window too.
"""

import datetime
import json
import os
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tools.dosbox.snapshot import Snapshot  # noqa: E402
from tests.browser import page_site  # noqa: E402
from tests.browser import test_page  # noqa: E402
from tests.browser import test_recovery  # noqa: E402
from tests.browser import judging  # noqa: E402
from tests.browser.judging import screen_lines  # noqa: E402

DRIVER_TIMEOUT_S = 240

# The emulator's key codes (GLFW) the judge looks for.
CTRL, ALT, KEY_C, KEY_D = 341, 342, 67, 68


def key_events(code, key, **modifiers):
    return [dict(type=kind, code=code, key=key, **modifiers) for kind in ("keydown", "keyup")]


# Each AltGr character with a key that makes it on a European layout
# (German, and French for "#").
ALTGR_KEYS = [("\\", "Minus"), ("|", "IntlBackslash"), ("@", "KeyQ"), ("#", "Digit3"), ("{", "Digit7"),
              ("}", "Digit0"), ("[", "Digit8"), ("]", "Digit9"), ("~", "BracketRight")]
ALTGR_CHARS = "".join(char for char, _ in ALTGR_KEYS)


def altgr_windows():
    # Windows sends AltGr as Ctrl, then Alt; both stay set on the keys.
    held = dict(ctrlKey=True, altKey=True)
    events = [dict(type="keydown", code="ControlLeft", key="Control", ctrlKey=True),
              dict(type="keydown", code="AltRight", key="AltGraph", **held)]
    for char, code in ALTGR_KEYS:
        events += key_events(code, char, **held)
    return events + [dict(type="keyup", code="AltRight", key="AltGraph", ctrlKey=True),
                     dict(type="keyup", code="ControlLeft", key="Control")]


def altgr_linux():
    held = dict(modifierAltGraph=True)
    events = [dict(type="keydown", code="AltRight", key="AltGraph", **held)]
    for char, code in ALTGR_KEYS:
        events += key_events(code, char, **held)
    return events + [dict(type="keyup", code="AltRight", key="AltGraph")]


def chord(code, key, **modifiers):
    down = [dict(type="keydown", code="ControlLeft", key="Control", ctrlKey=True)]
    up = [dict(type="keyup", code="ControlLeft", key="Control")]
    if modifiers.get("altKey"):
        down.append(dict(type="keydown", code="AltLeft", key="Alt", ctrlKey=True, altKey=True))
        up.insert(0, dict(type="keyup", code="AltLeft", key="Alt", ctrlKey=True))
    return down + key_events(code, key, ctrlKey=True, **modifiers) + up


# name: the events, the line DOS shows for "REM name ", them and the
# Ctrl+C that ends the line, and the key that must reach DOS inside a Ctrl
# (and Alt) chord, if any.
ALTGR_CASES = [
    ("W", altgr_windows(), "C:\\>REM W " + ALTGR_CHARS + "^C", None),
    ("L", altgr_linux(), "C:\\>REM L " + ALTGR_CHARS + "^C", None),
    # The case's own Ctrl+C ends the line; the driver's then meets a prompt.
    ("C", chord("KeyC", "c"), "C:\\>REM C ^C", (KEY_C, {CTRL})),
    # Ctrl+Alt+D on a US layout: the key is the letter, so no AltGr.
    ("A", chord("KeyD", "d", altKey=True), "C:\\>REM A ^C", (KEY_D, {CTRL, ALT})),
]

# name, the events, whether the key is the browser's, and else the key
# code DOS must get.
SHORTCUT_CASES = [
    ("F5", key_events("F5", "F5"), True, None),
    ("Shift+F5", key_events("F5", "F5", shiftKey=True), True, None),
    ("Ctrl+R", key_events("KeyR", "r", ctrlKey=True), True, None),
    ("Ctrl+Shift+R", key_events("KeyR", "R", ctrlKey=True, shiftKey=True), True, None),
    ("Ctrl+R, Russian layout", key_events("KeyR", "к", ctrlKey=True), True, None),
    ("Ctrl+L", key_events("KeyL", "l", ctrlKey=True), True, None),
    ("Ctrl+F", key_events("KeyF", "f", ctrlKey=True), True, None),
    ("Ctrl+T", key_events("KeyT", "t", ctrlKey=True), True, None),
    ("Ctrl+Shift+T", key_events("KeyT", "T", ctrlKey=True, shiftKey=True), True, None),
    ("Ctrl+W", key_events("KeyW", "w", ctrlKey=True), True, None),
    ("F11", key_events("F11", "F11"), True, None),
    ("Tab", key_events("Tab", "Tab"), False, 258),
    ("Escape", key_events("Escape", "Escape"), False, 256),
    ("F1", key_events("F1", "F1"), False, 290),
    ("F10", key_events("F10", "F10"), False, 299),
    ("Ctrl+C", key_events("KeyC", "c", ctrlKey=True), False, KEY_C),
    ("Ctrl+D", key_events("KeyD", "d", ctrlKey=True), False, KEY_D),
    ("Alt+F", key_events("KeyF", "f", altKey=True), False, 70),
    ("a", key_events("KeyA", "a"), False, 65),
]

TICKS_PER_DAY = 0x1800B0
TICKS_PER_S = 1193182 / 65536
BEFORE_MIDNIGHT = "23:59:57"
# The date DOS is given before each midnight (None: the one it has) and the
# day after it, as DATE /T writes it (None: the day after the boot's).
MIDNIGHTS = [(None, None), ("04/30/2027", "05/01/2027"), ("12/31/2027", "01/01/2028"),
             ("02/28/2028", "02/29/2028"), ("02/28/2027", "03/01/2027"), ("02/28/2100", "03/01/2100"),
             ("02/28/2000", "02/29/2000")]
# DOS moves its date on itself (MIDNIGHT.COM), alike in every engine: one
# engine passes the ends of months and years, each the day after its boot.
EVERY_MIDNIGHT_ENGINE = "chromium"


def midnights(engine):
    return MIDNIGHTS if engine == EVERY_MIDNIGHT_ENGINE else MIDNIGHTS[:1]

PHONE_LINES = [["RESCAN"], ["CLOKC", "CLOCK 80 1 1"], ["SNAP 1 P.BIN"]]

# Letters that nothing on the screen holds but what they type.
BURST = "qz" * 75
CTRL_DOWN = dict(type="keydown", code="ControlLeft", key="Control", ctrlKey=True)
CTRL_UP = dict(type="keyup", code="ControlLeft", key="Control")
RESTART_LINE = "ECHO PLAINWORD"
# The lines DOS shows after its start commands (blank ones left out):
# Ctrl+C at the prompt, the line and its echo, then the driver's commands.
RESTART_TAIL = ["C:\\>^C", "C:\\>" + RESTART_LINE, "PLAINWORD", "C:\\>RESCAN"]


# The commands that wait for a key: typed, what the shell shows as it
# waits (or the program then running), the key, and what is typed after it.
WAITS = {
    "pause": {"line": "PAUSE", "shows": "Press any key", "key": "KeyX", "after": []},
    "choice": {"line": "CHOICE /C:YN Go on", "program": "CHOICE", "key": "KeyN",
               "after": ["IF ERRORLEVEL 2 ECHO CHOSE-N"]},
}
# A host's suffix of the case's name, and whether it sends no isolation
# headers (as Python's http.server).
HOSTS = {"": False, ".plain-host": True}
NO_JSPI = "-nojspi"
USUAL_BUILD = ["wdosbox-x.wasm"]


def cases_for(scenario, engine):
    if scenario == "phone":
        return {"lines": PHONE_LINES, "screen": "P.BIN"}
    if scenario in ("more", "screen"):
        return {"screen": "M.BIN"}
    if scenario in WAITS:
        return {"wait": WAITS[scenario], "screen": "W.BIN"}
    if scenario == "no-shared-memory":
        return {}
    if scenario == "restart":
        burst = [e for char in BURST for e in key_events("Key" + char.upper(), char)]
        return {"burst": burst + [CTRL_DOWN], "field": BURST[:10],
                "up": key_events("KeyC", "c", ctrlKey=True) + [CTRL_UP], "line": RESTART_LINE, "screen": "R.BIN"}
    if scenario == "exit":
        return {"screen": "E.BIN"}
    if scenario == "date":
        return {"time": BEFORE_MIDNIGHT, "beforeTicks": int(TICKS_PER_DAY - 20 * TICKS_PER_S),
                "afterTicks": int(60 * TICKS_PER_S), "midnights": [{"date": date} for date, _ in midnights(engine)]}
    if scenario in LAYOUTS:
        device, steps, _ = LAYOUTS[scenario]
        return {"device": device, "steps": steps}
    if scenario == "altgr":
        return {"cases": [{"name": n, "events": e} for n, e, _, _ in ALTGR_CASES], "screen": "A.BIN"}
    return {"cases": [{"name": n, "events": e} for n, e, _, _ in SHORTCUT_CASES]}


def snapshot(checks, out, name):
    path = os.path.join(out, name)
    if not checks.expect(os.path.exists(path), "%s was not fetched from the page's drive C:" % name):
        return None
    return Snapshot.load(path)


def judge_phone(checks, out, results):
    snap = snapshot(checks, out, "P.BIN")
    if snap is not None:
        checks.rejection(snap, "CLOCK 80 1 1", 1)
    checks.expect(results.get("focusAfterTap") == "type-field",
                  "a tap on the screen gave the focus to %r, not the type field" % results.get("focusAfterTap"))
    checks.expect(results.get("screenKeyEvents") == 0,
                  "the screen got %s key events: the phone typed with keys" % results.get("screenKeyEvents"))
    layout = results.get("layout", {})
    viewport, width = layout.get("viewport", 0), layout.get("screen", 0)
    checks.expect(0.9 * viewport <= width <= viewport,
                  "the screen is %s px wide in a %s px window: it does not fit the width" % (width, viewport))
    full = results.get("full")
    if checks.expect(full is not None, "full screen was not looked at"):
        left, top, right, bottom = full["screen"]
        bar_top, bar_bottom = full["bar"][1], full["bar"][3]
        checks.expect(left >= 0 and top >= 0 and right <= full["width"] and bottom <= bar_top + 1
                      and bar_bottom <= full["height"] and bottom - top >= 0.6 * full["height"],
                      "full screen in %dx%d: screen at %s and keys at %s do not fit it"
                      % (full["width"], full["height"], full["screen"], full["bar"]))


def judge_screen(checks, out, results):
    page, full = results.get("page"), results.get("full")
    for where, seen in (("beside the text", page), ("in full screen", full)):
        if checks.expect(seen is not None, "the screen was not measured %s" % where):
            dos_pixels = round(seen["width"]) / 720
            checks.expect(dos_pixels >= 1 and dos_pixels == int(dos_pixels),
                          "%s the screen is %s device pixels wide: %s to a DOS pixel, not a whole number"
                          % (where, seen["width"], dos_pixels))
    if page is not None and full is not None:
        checks.expect(page["width"] < full["width"] <= full["window"][0],
                      "full screen shows the screen %s device pixels wide, in a %s window, %s before"
                      % (full["width"], full["window"], page["width"]))


def judge_more(checks, out, results):
    snap = snapshot(checks, out, "M.BIN")
    if snap is None:
        return
    lines = screen_lines(snap)
    checks.expect(any(line.startswith("-- More --") for line in lines), "MORE did not wait on the screen", snap)
    checks.expect(not any("Bad command" in line for line in lines),
                  "a command was typed into MORE: \"Bad command\" on the screen", snap)
    checks.rejection(snap, "CLOCK 1 25 1", 2)


def judge_pause(checks, out, results):
    snap = snapshot(checks, out, "W.BIN")
    if snap is None:
        return
    lines = screen_lines(snap)
    shown = [i for i, line in enumerate(lines) if line.startswith("Press any key")]
    if checks.expect(shown, "PAUSE showed no \"Press any key\"", snap):
        # Its key taken by PAUSE, not typed at the prompt after it.
        after = [line for line in lines[shown[-1] + 1:] if line]
        checks.expect(after[:1] == ["C:\\>SNAP 1 W.BIN"], "after PAUSE DOS shows %s" % after, snap)


def judge_choice(checks, out, results):
    snap = snapshot(checks, out, "W.BIN")
    if snap is None:
        return
    lines = screen_lines(snap)
    checks.expect(any("Go on" in line and "[Y,N]?" in line for line in lines), "CHOICE did not ask", snap)
    checks.expect("CHOSE-N" in lines, "CHOICE did not take N (no CHOSE-N under its IF)", snap)


def judge_waited(checks, results, plain_host, usual_build):
    """For a command that waits: DOS booted once; the build the engine
    takes, with the shared memory the usual build needs; the site's links,
    manuals and licence working under isolation; a page loaded again,
    saying so on its status line, only where the host leaves that build
    without shared memory. (WebKit tells a reload into another browsing
    context group as a navigation: the status line is the page's own word
    for it.)"""
    build = results.get("wasm")
    checks.expect((build == USUAL_BUILD) == usual_build,
                  "the page took %s, %s DOSBox-X's usual build" % (build, "not" if usual_build else "which is"))
    if usual_build:
        checks.expect(results.get("isolated") and results.get("sharedMemory"),
                      "DOSBox-X's usual build runs with cross-origin isolation %s and shared memory %s"
                      % (results.get("isolated"), results.get("sharedMemory")))
    # What the page offers beside DOS works under isolation too.
    links = results.get("links") or {}
    checks.expect(len(links) == 4 and all(got.startswith("200 ") and got != "200 0" for got in links.values()),
                  "the page's links gave %s" % links)
    manuals = results.get("manuals") or []
    checks.expect(len(manuals) == 2 and all(m and not m.startswith("(not loaded") for m in manuals),
                  "the manuals show %s" % manuals)
    if plain_host:
        seen = results.get("licence") or {}
        shown = "GNU GENERAL PUBLIC LICENSE" in seen.get("text", "")
        checks.expect(shown and (seen.get("isolated") or not usual_build), "the licence's page showed %s" % seen)
    # A wait that traps makes the page boot DOS again, which then takes
    # what follows at its prompt.
    checks.expect(results.get("boots") == 1, "DOS was booted %s times" % results.get("boots"))
    reload = plain_host and usual_build
    status = results.get("status") or ""
    checks.expect(("loaded itself again" in status) is reload,
                  "at the prompt the status line says %r: %s" % (status, "not that the page loaded itself again, "
                                                                 "nor why" if reload else "a reload it needed not"))


def judge_no_shared_memory(checks, out, results):
    checks.expect(results.get("sharedMemory") is False, "the premise fails: the page has a SharedArrayBuffer")
    judge_waited(checks, {**results, "sharedMemory": True}, True, True)
    status = results.get("status") or ""
    checks.expect("no shared memory" in status and "MORE" in status,
                  "at the prompt the status line says %r: no word of MORE stopping DOS" % status)
    after = results.get("afterLoss") or {}
    checks.expect(after.get("reached") and after.get("boots") == 2,
                  "after MORE DOS did not start again once: %s" % json.dumps(after))
    said = [text for text in after.get("statuses", []) if text.startswith("DOS stopped")]
    checks.expect(said and all("no shared memory" in text and "key" in text for text in said),
                  "as it booted DOS again the status line said %s: not why" % said)


def held_at_presses(sent, key):
    """The keys held down in DOS at each press of `key`."""
    held, seen = set(), []
    for code, pressed in sent:
        if code == key and pressed:
            seen.append(set(held))
        (held.add if pressed else held.discard)(code)
    return seen


def judge_altgr(checks, out, results):
    snap = snapshot(checks, out, "A.BIN")
    lines = screen_lines(snap) if snap is not None else []
    for name, _, line, chorded in ALTGR_CASES:
        typed = [l for l in lines if l.startswith("C:\\>REM %s" % name)]
        checks.expect(typed == [line], "case %s: DOS shows %r, expected %r" % (name, typed, line), snap)
        if chorded is not None:
            key, modifiers = chorded
            held = held_at_presses(results["cases"][name]["sent"], key)
            checks.expect(any(modifiers <= h for h in held),
                          "case %s: key %d reached DOS with %s held, expected a chord with %s"
                          % (name, key, held, sorted(modifiers)))


def judge_shortcuts(checks, out, results):
    for name, _, browsers, key in SHORTCUT_CASES:
        seen = results["cases"][name]
        prevented, sent = seen["prevented"][0], seen["sent"]
        if browsers:
            checks.expect(not prevented and sent == [],
                          "%s: cancelled %s, sent to DOS %s: it must stay the browser's" % (name, prevented, sent))
        else:
            checks.expect(prevented and [key, True] in sent,
                          "%s: cancelled %s, sent to DOS %s: expected key %d" % (name, prevented, sent, key))
    expected = [("afterTab", "screen", False), ("afterLeave", "screen-focus", True),
                ("afterEnter", "screen", False), ("afterClick", "screen", False)]
    for step, focus, overlay in expected:
        seen = results.get(step)
        checks.expect(seen == {"focus": focus, "overlay": overlay},
                      "%s: focus and overlay %s, expected %r with the overlay %s"
                      % (step, seen, focus, "shown" if overlay else "hidden"))


def judge_restart(checks, out, results):
    snap = snapshot(checks, out, "R.BIN")
    if snap is None:
        return
    lines = screen_lines(snap)
    stray = [line for line in lines if set(BURST) & set(line)]
    checks.expect(not stray, "keys typed before Restart reached the new DOS: %s" % stray, snap)
    free = [i for i, line in enumerate(lines) if "bytes free" in line.lower()]
    if checks.expect(free, "the new DOS shows no listing of C:", snap):
        tail = [line for line in lines[free[-1] + 1:] if line][:len(RESTART_TAIL)]
        checks.expect(tail == RESTART_TAIL, "after Restart DOS shows %s, expected %s" % (tail, RESTART_TAIL), snap)
    checks.expect(results.get("field") == "",
                  "the type field shows %r on the new DOS, which has none of it" % results.get("field"))
    checks.expect(results.get("boots") == 4, "%s boots, not 3 that failed and Restart's" % results.get("boots"))
    checks.expect("Restart" in (results.get("gaveUp") or ""),
                  "the page gave up saying %r, which does not name Restart" % results.get("gaveUp"))
    checks.expect(results.get("restartShown") is False, "Restart is still shown with DOS running again")
    # The new DOS ran the start commands, its clock among them.
    test_page.judge_start_screen(checks, snap)
    test_page.clock_seconds(checks, snap)


def judge_exit(checks, out, results):
    ended = results.get("ended", {})
    checks.expect("ended" in ended.get("status", "") and "Restart" in ended.get("status", ""),
                  "with DOS ended the status line says %r" % ended.get("status"))
    checks.expect(ended.get("restartShown") is True, "with DOS ended no Restart is shown")
    checks.expect(ended.get("buttonsEnabled") == 0,
                  "with DOS ended %s command buttons still take clicks" % ended.get("buttonsEnabled"))
    checks.expect(results.get("boots") == 2, "%s boots, not the first and Restart's" % results.get("boots"))
    checks.expect(results.get("restartShown") is False, "Restart is still shown with DOS running again")
    snap = snapshot(checks, out, "E.BIN")
    if snap is not None:
        test_page.judge_start_screen(checks, snap)
        test_page.clock_seconds(checks, snap)


# As DOSBox-X ends, its worker throws the emulator's ExitStatus, unless the
# page has ended the worker first; Firefox, and Chromium's DevTools, report
# it as the page's error, whether or not the page notices the end. Which
# comes first is a race of the two threads: a slow machine sees the report,
# in Firefox as either line.
EXIT_REPORTS = {"firefox": ("page error: uncaught exception: undefined", "page error: uncaught exception: Object"),
                "chromium": ("page error: ExitStatus",)}


def dos_date(checks, text, what):
    try:
        return datetime.datetime.strptime(text.strip(), "%m/%d/%Y").date()
    except ValueError:
        checks.expect(False, "%s DATE /T wrote %r, no MM/DD/YYYY" % (what, text))
        return None


def judge_date(checks, out, results):
    days = [datetime.date(*day) for day in results.get("days", [])]
    booted = dos_date(checks, results.get("booted", ""), "after the boot")
    if booted is not None:
        checks.expect(booted in days, "after the boot DOS's date is %s, the browser's %s" % (booted, days))
    seen = results.get("midnights", [])
    wanted_midnights = midnights(checks.engine)
    checks.expect(len(seen) == len(wanted_midnights),
                  "%d of %d midnights were passed" % (len(seen), len(wanted_midnights)))
    for (given, expected), text in zip(wanted_midnights, seen):
        after = dos_date(checks, text, "past midnight")
        if expected is None:
            wanted = booted + datetime.timedelta(days=1) if booted is not None else None
        else:
            wanted = datetime.datetime.strptime(expected, "%m/%d/%Y").date()
        checks.expect(after == wanted, "past the midnight after %s DOS's date is %s, not %s"
                      % (given or booted, after, wanted))


PHONE = {"viewport": {"width": 390, "height": 844}, "scale": 3, "touch": True}
SIDEWAYS = {"width": 844, "height": 390}
NO_FULLSCREEN_API = "delete Element.prototype.requestFullscreen; delete Element.prototype.webkitRequestFullscreen;"
# scenario: the window, the driver's steps, and whether the keys must be in
# the window as well.
LAYOUTS = {
    "narrowed": ({"viewport": {"width": 1280, "height": 800}},
                 [["measure", "wide"], ["resize", {"width": 700, "height": 800}], ["measure", "narrowed"]], False),
    "phone-fullscreen": (PHONE, [["full"], ["measure", "full"], ["full"], ["measure", "left"]], False),
    "phone-fullscreen-noapi": (dict(PHONE, initScript=NO_FULLSCREEN_API),
                               [["full"], ["measure", "full"], ["full"], ["measure", "left"]], False),
    "landscape": (dict(PHONE, viewport=SIDEWAYS),
                  [["tap", "#screen"], ["measure", "tapped"], ["full"], ["measure", "full"]], True),
}
# The clock's place on the screen: columns 73 to 80 of 80, row 1 of 25.
CLOCK_LEFT, CLOCK_BOTTOM = 72 / 80, 1 / 25


def judge_layout(checks, out, results, scenario):
    device, steps, keys_shown = LAYOUTS[scenario]
    # The window each measurement was taken in: a phone's grows to take in
    # a page wider than itself.
    windows, window = [], device["viewport"]
    for step in steps:
        window = step[1] if step[0] == "resize" else window
        if step[0] == "measure":
            windows.append([window["width"], window["height"]])
    measured = results.get("measured", [])
    checks.expect(len(measured) == len(windows), "%d of %d layouts were measured" % (len(measured), len(windows)))
    for seen, window in zip(measured, windows):
        where = "%s, %dx%d" % (seen["label"], *window)
        checks.expect(seen["window"] == window, "%s: the page's window is %s" % (where, seen["window"]))
        width, height = window
        left, top, right, bottom = seen["screen"]
        clock = [left + CLOCK_LEFT * (right - left), top, right, top + CLOCK_BOTTOM * (bottom - top)]
        checks.expect(clock[0] >= 0 and clock[1] >= 0 and clock[2] <= width + 0.5 and clock[3] <= height + 0.5,
                      "%s: the clock lies at %s, not all in the window (screen at %s)"
                      % (where, [round(v) for v in clock], [round(v) for v in seen["screen"]]))
        checks.expect(seen["scrollWidth"] <= seen["clientWidth"],
                      "%s: the page is %s px wide in %s: it scrolls sideways"
                      % (where, seen["scrollWidth"], seen["clientWidth"]))
        checks.expect(right - left >= 0.5 * width or bottom - top >= 0.5 * height,
                      "%s: the screen is only %s" % (where, [round(v) for v in seen["screen"]]))
        if keys_shown:
            bar_top, bar_bottom = seen["bar"][1], seen["bar"][3]
            checks.expect(bar_top >= bottom - 1 and bar_bottom <= height + 0.5,
                          "%s: the type bar lies at %s, not in the window under the screen"
                          % (where, [round(v) for v in seen["bar"]]))


# scenario: its judge, and the engines it runs in.
EVERY_ENGINE = tuple(page_site.ENGINES)
# Only Chromium emulates a phone and a desktop's pixel scale.
SCENARIOS = {
    "altgr": (judge_altgr, EVERY_ENGINE),
    "shortcuts": (judge_shortcuts, EVERY_ENGINE),
    "restart": (judge_restart, EVERY_ENGINE),
    "exit": (judge_exit, EVERY_ENGINE),
    "date": (judge_date, EVERY_ENGINE),
    "phone": (judge_phone, ("chromium",)),
    "screen": (judge_screen, ("chromium",)),
    "no-shared-memory": (judge_no_shared_memory, ("webkit",)),
    **{name: (lambda checks, out, results, name=name: judge_layout(checks, out, results, name), ("chromium",))
       for name in LAYOUTS},
}
# The commands that wait for a key, each on both hosts, in every engine
# and in Chromium without JavaScript Promise Integration (SCENARIO-nojspi):
# DOSBox-X's usual build, which WebKit runs too, waits for the key otherwise
# than the other (web/emulator-worker.js), through shared memory.
WAITING = {"more": judge_more, "pause": judge_pause, "choice": judge_choice}
for _name, _judge in WAITING.items():
    for _host in HOSTS:
        SCENARIOS[_name + _host] = (_judge, EVERY_ENGINE)
        SCENARIOS[_name + NO_JSPI + _host] = (_judge, ("chromium",))


class KeysCase(judging.BrowserCase):
    def run_case(self, name):
        out = self.out("%s-%s" % (self.engine, name))
        scenario, host = name, ""
        if name.endswith(tuple(h for h in HOSTS if h)):
            scenario, _, host = name.partition(".")
            host = "." + host
        plain_host = HOSTS[host] or scenario == "no-shared-memory"
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            # The licence's page, after the rest, where the page may be isolated by its worker.
            json.dump(dict(cases_for(scenario.replace(NO_JSPI, ""), self.engine), licence=plain_host), f)
        try:
            # Three downloads that do not compile: three boots that fail.
            wrap = (test_recovery.spoiling({"corrupt wasm": 3}, threading.Lock(), self.options.site)
                    if scenario == "restart" else None)
            with page_site.served(self.options.site, self.engine, wrap, plain_host=plain_host) as (base, _, proxy,
                                                                                                    env):
                status = self.drive([self.options.node, os.path.join(HERE, "drive_keys.js"), scenario, self.engine,
                                     base, self.options.snap, f.name, out, self.executable]
                                    + ([proxy] if proxy else []), env, DRIVER_TIMEOUT_S)
        finally:
            os.remove(f.name)

        self.expect(status == 0, "the browser driver ended with %s" % status)
        # The boots that fail say so on the console, as they should.
        self.judge_problems(out, only_page_errors=scenario in ("restart", "no-shared-memory"),
                            borne=EXIT_REPORTS.get(self.engine, ()) if scenario == "exit" else ())
        results_file = os.path.join(out, "results.json")
        if self.expect(os.path.exists(results_file), "the browser driver wrote no results"):
            with open(results_file) as r:
                results = json.load(r)
            if status == 0:
                SCENARIOS[name][0](self, out, results)
                if name.split(".")[0].replace(NO_JSPI, "") in WAITING:
                    judge_waited(self, results, plain_host, self.engine == "webkit" or NO_JSPI in scenario)


def on_host(name, host):
    return host == "" or name.endswith(host)


judging.per_engine(KeysCase, globals(),
                   names=lambda engine: [name for name, (_, engines) in SCENARIOS.items()
                                         if engine in engines and on_host(name, "")])
# A case on another host is browser.ENGINE.SCENARIO.HOST: a class of its
# own for each scenario, since a case's method name holds no ".".
for _engine in page_site.ENGINES:
    for _name, (_, _engines) in SCENARIOS.items():
        _scenario, _, _host = _name.partition(".")
        if _host and _engine in _engines:
            _class = judging.add_class(globals(), "KeysCase%s%s%s" % (_engine.capitalize(), _scenario.capitalize(),
                                                                    _host.title().replace("-", "")),
                                       KeysCase, engine=_engine, ctest_prefix="browser.%s.%s" % (_engine, _scenario))
            judging.add_cases(_class, [_host], lambda self, _, name=_name: KeysCase.run_case(self, name))


if __name__ == "__main__":
    sys.exit(judging.main(sys.modules[__name__]))
