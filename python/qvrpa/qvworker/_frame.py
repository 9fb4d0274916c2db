"""The frame that the commands of the window, web and utility modules share.

A command checks its arguments in the order of its parameters, sleeps its
delay before, finds its element (and brings its window forward), does its
work, sleeps its delay after and returns; `guard` decides what a failure on
the way becomes. The groups of checks that several commands make in the same
order are here too, each once.
"""
import contextlib
import time

from qvrpa import uiautomation as uia
from . import _pb
from ._pb import CheckListParam, CheckParamType, CheckStrParam


class guard:
    """The failure envelope of a command, as a `with` block around its whole body.

    An error of the `Exception` kind first goes through `translate`, which
    raises what the caller is to see instead (the web commands' channel
    errors); then, when `continueOnError` is true, it ends the block quietly
    and the command goes on to its failure value after the block, and
    otherwise it goes to the caller. Interrupts and exit requests always pass.
    `continueOnError` counts by its truth as passed, even when its own check
    is what failed.
    """

    def __init__(self, continueOnError, translate=None):
        self._quiet = continueOnError
        self._translate = translate

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if not isinstance(error, Exception):
            return False
        if self._translate is not None:
            try:
                self._translate(error)
            except Exception:
                if self._quiet:
                    return True
                raise
        return bool(self._quiet)


def sleep_ms(ms):
    """A command's delay: `ms` milliseconds, and no sleep at all for 0 or less."""
    if ms > 0:
        time.sleep(ms / 1000)


def element_of(target, anchorsElement=None, searchDelay=10000):
    """The control that a target names, of its element's own type: a target
    string is looked up (and its absence fails as the lookup fails), a control
    is itself. A command asks a control's class which patterns it may try, and
    one found by a search for any type (`Control(...)`) has none of them."""
    control = _pb.FindElement(target, anchorsElement, searchDelay) if isinstance(target, str) else target
    if type(control) is uia.Control:
        return uia._control_from_element(control.Element)
    return control


def top_level_of(target):
    """The top-level window that a window command works on: the target's own
    window, or the target itself when it is one."""
    control = element_of(target)
    if not control.IsTopLevel():
        control = control.GetTopLevelControl()
    return control


def activate(element):
    """Brings the element's top-level window forward, where that window can be activated."""
    topLevel = element.GetTopLevelControl()
    if hasattr(topLevel, "SetActive"):
        topLevel.SetActive(waitTime=0.01)


@contextlib.contextmanager
def replies_within(searchDelay):
    """A `with` block whose calls into a program (the accessibility registry's
    listing of the desktop among them) wait for a busy one as long as the
    command's `searchDelay` (milliseconds) allows, then raise TimeoutError."""
    previous = _pb._engine.desktop.set_thread_reply_wait(max(searchDelay, 1) / 1000)
    try:
        yield
    finally:
        _pb._engine.desktop.set_thread_reply_wait(previous)


@contextlib.contextmanager
def reads_within(searchDelay):
    """replies_within, reading each window's place once for all the
    rectangles that the block asks for."""
    with replies_within(searchDelay):
        _pb._engine.desktop.begin_command_reads()
        try:
            yield
        finally:
            _pb._engine.desktop.end_command_reads()


def on_element(target, anchorsElement, searchDelay, delayBefore, delayAfter, work, *args):
    """The body of an element command once its arguments are checked: the delay
    before, the lookup, `work(element, *args)`, the delay after; gives what
    `work` gave."""
    sleep_ms(delayBefore)
    with reads_within(searchDelay):
        result = work(element_of(target, anchorsElement, searchDelay), *args)
    sleep_ms(delayAfter)
    return result


def held_keys(owner, keyModifiers, waitTime=0.01):
    """The keys named in `keyModifiers`, by `owner`'s table of them, held down for a `with` block."""
    return uia.HoldKeys([owner._auxiliaryButtonDict[name] for name in keyModifiers], waitTime=waitTime)


def check_target(target):
    CheckParamType(target, (str, uia.Control))


def check_anchor(anchorsElement):
    if anchorsElement is not None:
        CheckParamType(anchorsElement, uia.Control)


def check_lookup(searchDelay, anchorsElement):
    CheckParamType(searchDelay, int)
    check_anchor(anchorsElement)


def check_delays(continueOnError, delayAfter, delayBefore):
    CheckParamType(continueOnError, bool)
    CheckParamType(delayAfter, int)
    CheckParamType(delayBefore, int)


_RECT_KEYS = ("x", "y", "width", "height")


def check_rect(rect):
    CheckParamType(rect, dict)
    if len(rect) != 4 or any(key not in rect for key in _RECT_KEYS):
        raise KeyError('rect should be {"x": int, "y": int, "width": int, "height": int}')


def check_modifiers(keyModifiers, owner):
    """The held keys of a pointer or key command, by the names in `owner`'s
    table; gives the list to hold (None holds none)."""
    if keyModifiers is None:
        keyModifiers = []
    CheckListParam(keyModifiers, list(owner._auxiliaryButtonDict.keys()))
    return keyModifiers


def check_cursor(table, cursorPosition, cursorOffsetX, cursorOffsetY):
    CheckStrParam("cursorPosition", cursorPosition, table)
    CheckParamType(cursorOffsetX, int)
    CheckParamType(cursorOffsetY, int)


def check_pointer(owner, cursorPosition, cursorOffsetX, cursorOffsetY, keyModifiers, simulateType, simulateTable,
                  moveSmoothly):
    """Where and how a pointer command points, in the order of its parameters:
    the point by `owner`'s table, the held keys, the way (by `simulateTable`)
    and the smooth move; gives the list of keys to hold."""
    check_cursor(owner._paramDict, cursorPosition, cursorOffsetX, cursorOffsetY)
    keyModifiers = check_modifiers(keyModifiers, owner)
    CheckStrParam("simulateType", simulateType, simulateTable)
    CheckParamType(moveSmoothly, bool)
    return keyModifiers
