#!/usr/bin/python3
"""A Tk canvas that paints what button 1 strokes, as a pencil tool does: a
dot at each press and a line to each point the pointer goes with the button
down. Takes --title, --x and --y; prints "ready" once the window is shown,
then one JSON line per press, motion with button 1 down and release of
button 1, with "type" (press, motion, release) and the root point
("x_root", "y_root"). Tk compresses no motion: every move the server
delivers is a line."""
import argparse
import json
import sys
import tkinter


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="qvworker canvas")
    parser.add_argument("--x", type=int, default=100)
    parser.add_argument("--y", type=int, default=100)
    args = parser.parse_args()
    root = tkinter.Tk()
    root.title(args.title)
    root.geometry("300x200+%d+%d" % (args.x, args.y))
    canvas = tkinter.Canvas(root, background="white", highlightthickness=0)
    canvas.pack(fill="both", expand=True)
    last = [None]

    def emit(kind, event):
        print(json.dumps({"type": kind, "x_root": event.x_root, "y_root": event.y_root}), flush=True)

    def press(event):
        last[0] = (event.x, event.y)
        canvas.create_line(event.x, event.y, event.x + 1, event.y)
        emit("press", event)

    def motion(event):
        if last[0] is not None:
            canvas.create_line(*last[0], event.x, event.y)
        last[0] = (event.x, event.y)
        emit("motion", event)

    def release(event):
        last[0] = None
        emit("release", event)

    canvas.bind("<ButtonPress-1>", press)
    canvas.bind("<B1-Motion>", motion)
    canvas.bind("<ButtonRelease-1>", release)
    root.wait_visibility()
    print("ready", flush=True)
    root.mainloop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
