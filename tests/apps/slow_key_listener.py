"""A synchronous AT-SPI key listener, as a screen reader registers one, that
takes 0.1 s over every key press: every program of the desktop holds each
key event until the listener has answered, and so reads its keys late.
Prints "listening" once registered, then "key" for each key press it
holds; runs until killed."""
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def on_key(event):
    print("key", flush=True)
    time.sleep(0.1)
    return False


listener = Atspi.DeviceListener.new(on_key)
# at-spi 2.46 answers False here even when the listener is registered.
Atspi.register_keystroke_listener(listener, None, 0, 1 << Atspi.EventType.KEY_PRESSED_EVENT,
                                  Atspi.KeyListenerSyncType.SYNCHRONOUS)
print("listening", flush=True)
Atspi.event_main()
