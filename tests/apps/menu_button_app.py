#!/usr/bin/python3
"""A GTK3 window with a menu button ("Actions"), whose click pops up a menu of
its own (Copy, Paste) in a window of its own that grabs the pointer and the
keyboard, and a push button ("Apply"). Prints "ready" once the window shows,
"shown menu" and "hidden menu" as the menu comes and goes, and "clicked"
for each click on Apply.
"""
from app_frame import Gtk, make_window, run


def emit(line):
    print(line, flush=True)


def main():
    window, args = make_window("qvworker menu button", 300, 120)
    menu = Gtk.Menu()
    for label in ("Copy", "Paste"):
        item = Gtk.MenuItem(label=label)
        item.show()
        menu.append(item)
    menu.connect("show", lambda _menu: emit("shown menu"))
    menu.connect("hide", lambda _menu: emit("hidden menu"))
    actions = Gtk.MenuButton(label="Actions")
    actions.set_popup(menu)
    apply_button = Gtk.Button(label="Apply")
    apply_button.connect("clicked", lambda _button: emit("clicked"))
    box = Gtk.Box(spacing=6)
    box.set_border_width(6)
    box.pack_start(actions, False, False, 0)
    box.pack_start(apply_button, False, False, 0)
    window.add(box)
    return run(window, args)


if __name__ == "__main__":
    raise SystemExit(main())
