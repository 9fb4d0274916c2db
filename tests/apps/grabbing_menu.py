#!/usr/bin/python3
"""A stand-in for an open menu: an override-redirect window "grabbing menu"
at --x, --y that holds the pointer grabbed, as a toolkit's menu does while it
is open, and with --keyboard the keyboard too, as GTK 3's and Qt 5's do.
Prints "ready" once the grabs are held, "pressed <x> <y>" for each press it
takes and "key <keycode>" for each key; the first press closes it, as a
click outside a menu does."""
import argparse
import os
import sys
import time

from Xlib import X, Xatom, display


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--x", type=int, default=600)
    parser.add_argument("--y", type=int, default=40)
    parser.add_argument("--keyboard", action="store_true")
    args = parser.parse_args()
    d = display.Display()
    screen = d.screen()
    menu = screen.root.create_window(args.x, args.y, 120, 90, 0, screen.root_depth,
                                     background_pixel=screen.white_pixel, override_redirect=True,
                                     event_mask=X.ExposureMask)
    menu.set_wm_name("grabbing menu")
    menu.change_property(d.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
    menu.map()
    d.sync()
    deadline = time.monotonic() + 5
    while menu.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                            X.CurrentTime) != X.GrabSuccess:
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.05)
    while args.keyboard and menu.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                               X.CurrentTime) != X.GrabSuccess:
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.05)
    print("ready", flush=True)
    while True:
        event = d.next_event()
        if event.type == X.KeyPress:
            print("key %d" % event.detail, flush=True)
        if event.type == X.ButtonPress:
            print("pressed %d %d" % (event.root_x, event.root_y), flush=True)
            return 0


if __name__ == "__main__":
    sys.exit(main())
