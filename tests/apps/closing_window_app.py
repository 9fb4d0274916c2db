#!/usr/bin/python3
"""Windows titled "<title> 1", "<title> 2", ... one after the other, each of
which its program closes as soon as a pointer button is pressed in it, as a
dialog's Close button closes the dialog; the next shows once the last has
gone. Prints "shown N" and "closed N"."""
import argparse
from Xlib import X, Xatom, display

parser = argparse.ArgumentParser()
parser.add_argument("--title", default="closing")
parser.add_argument("--count", type=int, default=10)
args = parser.parse_args()
view = display.Display()
screen = view.screen()
utf8 = view.intern_atom("UTF8_STRING")
net_name = view.intern_atom("_NET_WM_NAME")
for n in range(1, args.count + 1):
    window = screen.root.create_window(200, 150, 300, 200, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.white_pixel,
                                       event_mask=X.ButtonPressMask | X.StructureNotifyMask)
    title = "%s %d" % (args.title, n)
    window.set_wm_name(title)
    window.change_property(net_name, utf8, 8, title.encode())
    window.map()
    view.flush()
    while True:
        event = view.next_event()
        if event.type == X.MapNotify:
            print("shown", n, flush=True)
        elif event.type == X.ButtonPress:
            window.destroy()
            view.flush()
            print("closed", n, flush=True)
            break
view.close()
