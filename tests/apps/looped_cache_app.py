#!/usr/bin/python3
"""A program on the accessibility bus whose elements name each other in a
loop, as any program may: its cache (org.a11y.atspi.Cache.GetItems) names a
panel as its window's parent and the window as the panel's, and asked for
its children the panel names the window. No toolkit does this on purpose,
so the program answers the questions itself: a window --title with a panel
and a push button "Target" below it. Prints "ready" once the registry lists
it."""
import argparse
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

ROOT = "/org/a11y/atspi/accessible/root"
NULL = "/org/a11y/atspi/null"
REGISTRY = "org.a11y.atspi.Registry"
SHOWN = (Atspi.StateType.VISIBLE, Atspi.StateType.SHOWING, Atspi.StateType.ENABLED, Atspi.StateType.SENSITIVE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", required=True)
    args = parser.parse_args()
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    me = bus.get_unique_name()
    base = "/org/a11y/atspi/accessible/"
    # path: role, name, children as asked, parent as the cache names it, index and child count there
    objects = {
        ROOT: (Atspi.Role.APPLICATION, "looped cache", [base + "window"], None, -1, 1),
        base + "window": (Atspi.Role.FRAME, args.title, [base + "panel", base + "target"], base + "panel", 0, 2),
        base + "panel": (Atspi.Role.PANEL, "", [base + "window"], base + "window", 0, 1),
        base + "target": (Atspi.Role.PUSH_BUTTON, "Target", [], base + "window", 1, 0),
    }

    def ref(path):
        return (me, path) if path else (REGISTRY, ROOT)

    def parent_of(path):
        for p, o in objects.items():
            if path in o[2]:
                return p
        return None

    def states(path):
        bits = sum(1 << int(s) for s in SHOWN) if path != ROOT else 0
        return [bits & 0xFFFFFFFF, bits >> 32]

    def item(path):
        role, name, kids, parent, index, count = objects[path]
        return (ref(path), ref(ROOT), ref(parent), index, count, ["org.a11y.atspi.Accessible"], name, int(role), "",
                states(path))

    def answer(path, interface, member, values):
        o = objects.get(path)
        if interface == "org.a11y.atspi.Cache" and member == "GetItems":
            return "(a((so)(so)(so)iiassusau))", ([item(p) for p in objects],)
        if o is None:
            return None
        role, name, kids, _, _, _ = o
        if interface == "org.freedesktop.DBus.Properties" and member == "Get":
            prop = values[1]
            props = {"Name": ("s", name), "Description": ("s", ""), "ChildCount": ("i", len(kids)),
                     "Parent": ("(so)", ref(parent_of(path))), "Locale": ("s", ""), "AccessibleId": ("s", ""),
                     "ToolkitName": ("s", "looped"), "Version": ("s", "1"), "AtspiVersion": ("s", "2.1"),
                     "Id": ("i", 0), "HelpText": ("s", "")}
            if prop not in props:
                return None
            return "(v)", (GLib.Variant(*props[prop]),)
        def child_at(i):
            return ref(kids[i]) if 0 <= i < len(kids) else (me, NULL)

        def index_in_parent():
            parent = parent_of(path)
            return objects[parent][2].index(path) if parent else -1

        calls = {
            "GetChildren": lambda: ("(a(so))", ([ref(k) for k in kids],)),
            "GetChildAtIndex": lambda: ("((so))", (child_at(values[0]),)),
            "GetRole": lambda: ("(u)", (int(role),)),
            "GetRoleName": lambda: ("(s)", (Atspi.role_get_name(role),)),
            "GetLocalizedRoleName": lambda: ("(s)", (Atspi.role_get_name(role),)),
            "GetState": lambda: ("(au)", (states(path),)),
            "GetInterfaces": lambda: ("(as)", (["org.a11y.atspi.Accessible", "org.a11y.atspi.Component"],)),
            "GetAttributes": lambda: ("(a{ss})", ({},)),
            "GetRelationSet": lambda: ("(a(ua(so)))", ([],)),
            "GetApplication": lambda: ("((so))", (ref(ROOT),)),
            "GetIndexInParent": lambda: ("(i)", (index_in_parent(),)),
            "GetExtents": lambda: ("((iiii))", ((40, 40, 300, 200),)),
            "GetLayer": lambda: ("(u)", (3,)),
            "GetMDIZOrder": lambda: ("(n)", (0,)),
        }
        return calls[member]() if member in calls else None

    def seen(connection, message, incoming):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        body = message.get_body()
        values = body.unpack() if body is not None else ()
        known = answer(message.get_path(), message.get_interface(), message.get_member(), values)
        if known is None:
            reply = Gio.DBusMessage.new_method_error_literal(message, "org.freedesktop.DBus.Error.UnknownMethod",
                                                             "no such method here")
        else:
            reply = Gio.DBusMessage.new_method_reply(message)
            reply.set_body(GLib.Variant(*known))
        connection.send_message(reply, Gio.DBusSendMessageFlags.NONE)
        return None

    bus.add_filter(seen)
    bus.call_sync(REGISTRY, ROOT, "org.a11y.atspi.Socket", "Embed", GLib.Variant("((so))", ((me, ROOT),)), None,
                  Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
