"""Mouse and keyboard input at the desktop: keys by virtual-key code, key
text, clicks, moves, drags and the wheel, all as real input (the X server
takes them as coming from the devices). Each function is one engine call;
`waitTime` is the pause after it, for the application to catch up.

Key text (`SendKeys`): characters are typed as they are; a key name in
braces presses that key ("{Enter}", "{F5}", "{PAGEDOWN}"); a modifier in
braces ("{Ctrl}", "{Shift}", "{Alt}", "{Win}") is held for the next key or
character. See docs/input.md.
"""
import contextlib
import numbers

from qvrpa._engine import native

from .timeouts import pause

_input = native().input

_LEFT, _MIDDLE, _RIGHT = 1, 2, 3


class MouseEventFlag:
    """The flags of `mouse_event`."""

    Move = 0x0001
    LeftDown = 0x0002
    LeftUp = 0x0004
    RightDown = 0x0008
    RightUp = 0x0010
    MiddleDown = 0x0020
    MiddleUp = 0x0040
    Wheel = 0x0800
    Absolute = 0x8000


def _int(name, value):
    """An integer argument as a plain int. A bool is the integer it stands
    for, as in the commands' own checks: what they let through arrives."""
    if not isinstance(value, numbers.Integral):
        raise TypeError("%s must be int, not %s" % (name, type(value).__name__))
    return int(value)


def _number(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    return float(value)


def _seconds(name, value):
    """A pause in seconds; a negative one counts as none."""
    return max(0.0, _number(name, value))


def _text(name, value):
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (name, type(value).__name__))
    return value


# --- keys -------------------------------------------------------------------------

def PressKey(key, waitTime=0.05):
    """Holds one key down (a `Keys.VK_*` code); a mouse-button code presses that button."""
    _input.press_key(_int("key", key))
    pause(waitTime)


def ReleaseKey(key, waitTime=0.05):
    """Lets one key (or mouse button) go."""
    _input.release_key(_int("key", key))
    pause(waitTime)


@contextlib.contextmanager
def HoldKeys(keys, waitTime=0.05):
    """Holds `keys` down, in order, while the block runs. Every key pressed is
    released on every way out of the block, failures and Ctrl-C included: a
    key left down would act on every later input of the desktop. (A signal
    that ends the process lets them go through the engine, which releases
    whatever the process holds before it ends.)"""
    pressed = []
    try:
        for key in keys:
            # Noted first: a failure between the press and the note would
            # leave the key down; letting go of one never pressed does nothing.
            pressed.append(key)
            PressKey(key, waitTime)
        yield
    finally:
        for key in pressed:
            ReleaseKey(key, waitTime)


def SendKey(key, waitTime=0.05):
    """Presses and releases one key at the keyboard focus."""
    _input.send_key(_int("key", key))
    pause(waitTime)


def SendKeys(text, interval=0.01, waitTime=0.05, charMode=True):
    """Types key text at the keyboard focus, `interval` seconds between keystrokes.

    Every character arrives as itself whichever `charMode`: characters the
    keyboard has no key for are typed through a spare key that is given the
    character for the length of the call."""
    _input.type_text(_text("text", text), _seconds("interval", interval))
    pause(waitTime)


# --- pointer ----------------------------------------------------------------------

def Click(x, y, waitTime=0.05):
    """Left click at a screen point."""
    _input.click_at(_LEFT, _int("x", x), _int("y", y))
    pause(waitTime)


def RightClick(x, y, waitTime=0.05):
    _input.click_at(_RIGHT, _int("x", x), _int("y", y))
    pause(waitTime)


def MiddleClick(x, y, waitTime=0.05):
    _input.click_at(_MIDDLE, _int("x", x), _int("y", y))
    pause(waitTime)


def MoveTo(x, y, moveSpeed=1, waitTime=0.05):
    """Moves the pointer to a screen point, gliding there (faster for a bigger
    `moveSpeed`; 0 or less jumps)."""
    speed = _number("moveSpeed", moveSpeed)
    _input.move_to(_int("x", x), _int("y", y), speed > 0, speed)
    pause(waitTime)


def _drag(button, x1, y1, x2, y2, moveSpeed, waitTime):
    _input.drag(button, _int("x1", x1), _int("y1", y1), _int("x2", x2), _int("y2", y2),
                _number("moveSpeed", moveSpeed))
    pause(waitTime)


def DragDrop(x1, y1, x2, y2, moveSpeed=1, waitTime=0.05):
    """Presses the left button at (x1, y1), glides to (x2, y2) and releases it there."""
    _drag(_LEFT, x1, y1, x2, y2, moveSpeed, waitTime)


def RightDragDrop(x1, y1, x2, y2, moveSpeed=1, waitTime=0.05):
    _drag(_RIGHT, x1, y1, x2, y2, moveSpeed, waitTime)


def MiddleDragDrop(x1, y1, x2, y2, moveSpeed=1, waitTime=0.05):
    _drag(_MIDDLE, x1, y1, x2, y2, moveSpeed, waitTime)


def WheelDown(wheelTimes=1, interval=0.05, waitTime=0.05):
    """Turns the wheel towards the user `wheelTimes` notches where the pointer is."""
    _input.wheel(max(0, _int("wheelTimes", wheelTimes)), True, _seconds("interval", interval))
    pause(waitTime)


def WheelUp(wheelTimes=1, interval=0.05, waitTime=0.05):
    _input.wheel(max(0, _int("wheelTimes", wheelTimes)), False, _seconds("interval", interval))
    pause(waitTime)


def GetCursorPos():
    """The pointer's screen position as (x, y)."""
    return tuple(_input.cursor_pos())


def SetCursorPos(x, y):
    """Puts the pointer on a screen point at once."""
    _input.move_to(_int("x", x), _int("y", y), False, 0.0)
    return True


def GetScreenSize():
    """(width, height) of the screen in pixels."""
    return tuple(_input.screen_size())


def GetDoubleClickTime():
    """The desktop's double-click time in milliseconds."""
    return _input.double_click_time()


def mouse_event(dwFlags, dx, dy, dwData=0, dwExtraInfo=0):
    """One mouse event of `MouseEventFlag` flags: with Move, the pointer moves
    first (by dx, dy pixels, or with Absolute to dx, dy in 0-65535 across the
    screen); then the buttons; then the wheel by dwData (120 a notch, positive
    away from the user). Without Move the pointer stays where it is."""
    _input.mouse_event(_int("dwFlags", dwFlags) & 0xFFFFFFFF, _int("dx", dx), _int("dy", dy),
                       _int("dwData", dwData))
