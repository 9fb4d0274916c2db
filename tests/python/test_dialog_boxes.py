"""The dialog boxes, answered in-process from timers of the shared root while
the box waits, and from outside with real keys and clicks (xdotool)."""
import subprocess
import threading
import time
import tkinter as tk
import uuid

import pytest
from Xlib import X, display
from Xlib.protocol import event

from form_app_helpers import wait_until


def widgets(top, kind):
    found = []

    def walk(widget):
        for child in widget.winfo_children():
            if isinstance(child, kind):
                found.append(child)
            walk(child)

    walk(top)
    return found


def button(top, caption):
    return next(b for b in widgets(top, tk.Button) if b.cget("text") == caption)


def describe(top):
    """What the box shows, as the user sees it."""
    buttons = sorted(widgets(top, tk.Button), key=lambda b: b.winfo_rootx())
    return {
        "title": top.title(),
        "labels": [str(label.cget("text")) for label in widgets(top, tk.Label)],
        "wrap": [int(str(label.cget("wraplength"))) for label in widgets(top, tk.Label)],
        "entries": [(entry.get(), entry.cget("show")) for entry in widgets(top, tk.Entry)],
        "selected": [entry.selection_present() for entry in widgets(top, tk.Entry)],
        "focus": str(top.focus_get()),
        "buttons": [b.cget("text") for b in buttons],
        "checks": [c.cget("text") for c in widgets(top, tk.Checkbutton)],
        "topmost": int(top.attributes("-topmost")),
        "resizable": top.resizable(),
        "width": top.winfo_width(),
    }


class Answers:
    """Answers each box that opens while the command runs with the next
    action, from timers of the shared root: once the box holds the grab it
    waits, and its own start-up timers have run a moment later. A box still
    open long after that is closed and reported, so that a test fails
    instead of waiting for ever."""

    PATIENCE = 15.0

    def __init__(self, root, *actions):
        self.root = root
        self.actions = list(actions)
        self.seen = []
        self.stuck = []
        self._since = {}
        self._timer = None

    def __enter__(self):
        self._timer = self.root.after(20, self._poll)
        return self

    def _poll(self):
        top = self.root.grab_current()
        if isinstance(top, tk.Toplevel):
            name = str(top)
            if name not in self._since:
                self._since[name] = time.monotonic()
                if self.actions:
                    action = self.actions.pop(0)

                    def act():
                        self.seen.append(describe(top))
                        action(top)

                    self.root.after(50, act)
            elif time.monotonic() - self._since[name] > self.PATIENCE:
                self.stuck.append(top.title())
                top.destroy()
        self._timer = self.root.after(20, self._poll)

    def __exit__(self, *exc):
        self.root.after_cancel(self._timer)
        assert not self.stuck, "boxes left open: %s" % self.stuck


def press(caption):
    return lambda top: button(top, caption).invoke()


def key(name, on_focus=False):
    def act(top):
        target = top.focus_get() if on_focus else top
        target.event_generate("<%s>" % name)
    return act


def fill(*texts, then=None):
    def act(top):
        for entry, text in zip(widgets(top, tk.Entry), texts):
            entry.delete(0, tk.END)
            entry.insert(0, text)
        if then:
            then(top)
    return act


def tick(*indexes, then=None):
    def act(top):
        checks = widgets(top, tk.Checkbutton)
        for index in indexes:
            checks[index].invoke()
        if then:
            then(top)
    return act


def close_through_frame(top):
    """Asks the window manager to close the box, as its close button does:
    once the window manager has taken the box on, and again while it stays."""
    view = display.Display()
    try:
        client = view.create_resource_object("window", top.winfo_id()).query_tree().parent
        root = view.screen().root
        managed = root.get_full_property(view.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        if managed is not None and client.id in managed.value:
            request = event.ClientMessage(window=client, client_type=view.intern_atom("_NET_CLOSE_WINDOW"),
                                          data=(32, [X.CurrentTime, 2, 0, 0, 0]))
            root.send_event(request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
            view.flush()
    finally:
        view.close()
    top.after(300, lambda: top.winfo_exists() and close_through_frame(top))


@pytest.fixture
def root(qv):
    return qv.Dialog._root


def run_box(root, command, *actions):
    with Answers(root, *actions) as answers:
        result = command()
    assert not answers.actions, "boxes left unanswered"
    return result, answers.seen


ENTRY_OK = fill("typed", then=press("确定"))

ANSWERS = [
    # (box, arguments, action, answer)
    ("MsgBox", ("t", "p"), press("确定"), None),
    ("MsgBox", ("t", "p"), key("Return"), None),
    ("MsgBox", ("t", "p"), key("Escape"), None),
    ("MsgBox", ("t", "p"), close_through_frame, None),
    ("InputBox", ("t", "p", "start"), ENTRY_OK, "typed"),
    ("InputBox", ("t", "p", "start"), fill("", then=press("确定")), ""),
    ("InputBox", ("t", "p", "start"), fill("by key", then=key("Return", on_focus=True)), "by key"),
    ("InputBox", ("t", "p", "start"), fill("typed", then=press("取消")), None),
    ("InputBox", ("t", "p", "start"), fill("typed", then=key("Escape", on_focus=True)), None),
    ("InputBox", ("t", "p", "start"), close_through_frame, None),
    ("PasswordBox", ("t", "p"), fill("s3 cr*t", then=key("Return", on_focus=True)), "s3 cr*t"),
    ("PasswordBox", ("t", "p"), fill("typed", then=press("取消")), None),
    ("PasswordBox", ("t", "p"), close_through_frame, None),
    ("YnBox", ("t", "p"), press("是"), True),
    ("YnBox", ("t", "p"), press("否"), False),
    ("YnBox", ("t", "p"), key("Escape"), False),
    ("YnBox", ("t", "p"), close_through_frame, False),
    # Return answers for the first button even while the second has the focus.
    ("YnBox", ("t", "p"), lambda top: (button(top, "否").focus_force(), top.update(),
                                       key("Return", on_focus=True)(top)), True),
]


@pytest.mark.parametrize("box, arguments, action, answer", ANSWERS)
def test_single_answer_boxes(qv, root, box, arguments, action, answer):
    result, seen = run_box(root, lambda: getattr(qv.Dialog, box)(*arguments), action)
    assert result == answer and type(result) is type(answer)
    assert seen[0]["title"] == "t" and seen[0]["topmost"] == 1 and seen[0]["resizable"] == (False, False)
    assert seen[0]["width"] >= 300
    assert not [w for w in root.winfo_children() if isinstance(w, tk.Toplevel)], "the box outlived its call"


def test_a_box_is_shown_at_its_least_width_from_the_start(qv, root):
    # The window manager answers the mapping with the width the box was shown at, and where that answer comes
    # late, on a busy desktop, Tk takes it for the user's resize and undoes any width asked for since: the box
    # is never to be shown narrower than its least width. Seen from a client of its own: the frame the window
    # manager puts the box in, from the moment it shows.
    watch = display.Display()
    try:
        watch.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watch.sync()
        wrappers = []

        def note_wrapper(top):
            wrappers.append(watch.create_resource_object("window", top.winfo_id()).query_tree().parent.id)
            key("Escape")(top)

        run_box(root, lambda: qv.Dialog.MsgBox("t", "p"), note_wrapper)
        events = []
        while watch.pending_events():
            events.append(watch.next_event())
        frame = next(e.parent.id for e in events if e.type == X.ReparentNotify and e.window.id == wrappers[0])
        width, shown = None, []
        for e in events:
            if e.type in (X.CreateNotify, X.ConfigureNotify) and e.window.id == frame:
                width = e.width
                if shown:
                    shown.append(width)
            elif e.type == X.MapNotify and e.window.id == frame and not shown:
                shown.append(width)
        # The first is the size Tk makes the window at, before it asks for one.
        assert shown and all(w >= 300 for w in shown[1:]) and shown[-1] >= 300, shown
    finally:
        watch.close()


def test_what_the_single_answer_boxes_show(qv, root):
    long_prompt = "a long prompt " * 10
    shown = {}
    for box, arguments in (("MsgBox", ("message", long_prompt)), ("InputBox", ("input", long_prompt, "default")),
                           ("InputBox", ("empty", "p")), ("PasswordBox", ("password", "p")),
                           ("YnBox", ("question", "line one\nline two"))):
        _, seen = run_box(root, lambda: getattr(qv.Dialog, box)(*arguments), key("Escape"))
        shown[arguments[0]] = seen[0]
    assert shown["message"]["buttons"] == ["确定"] and shown["message"]["wrap"] == [300]
    assert shown["message"]["labels"] == [long_prompt]
    # The default is offered selected, so that typing replaces it.
    assert shown["input"]["entries"] == [("default", "")] and shown["input"]["selected"] == [True]
    assert shown["input"]["buttons"] == ["确定", "取消"] and shown["input"]["wrap"] == [0]
    assert shown["input"]["width"] > 300 and shown["input"]["focus"].endswith("entry")
    assert shown["empty"]["entries"] == [("", "")] and shown["empty"]["focus"].endswith("entry")
    assert shown["password"]["entries"] == [("", "*")] and shown["password"]["focus"].endswith("entry")
    assert shown["question"]["buttons"] == ["是", "否"] and shown["question"]["labels"] == ["line one\nline two"]


def test_number_box_asks_until_it_gets_an_integer_within_its_bounds(qv, root):
    refused = ["9", "201", "1.5", "ten", "", "4 2"]
    actions = []
    for text in refused:
        actions += [fill(text, then=press("确定")), press("确定")]
    actions.append(fill(" 2_00 ", then=press("确定")))
    result, seen = run_box(root, lambda: qv.Dialog.NumberBox("n", "p", "50", 10, 200, "bad number"), *actions)
    assert result == 200 and type(result) is int
    assert [box["title"] for box in seen] == ["n", "错误"] * len(refused) + ["n"]
    # Each question starts again from the default; each refusal shows the error text.
    assert all(box["entries"] == [("50", "")] for box in seen[::2])
    assert all(box["labels"] == ["bad number"] for box in seen[1::2])


@pytest.mark.parametrize("arguments, actions, answer", [
    (("n", "p", "", 10, 200), [fill("10", then=press("确定"))], 10),
    (("n", "p", "", None, None), [fill("-7", then=key("Return"))], -7),
    # A default that is no integer is shown as it is and refused as it is.
    (("n", "p", "x"), [press("确定"), key("Escape"), key("Escape")], None),
    # With no number in its bounds only a refusal ends it.
    (("n", "p", "", 5, 1), [fill("3", then=press("确定")), close_through_frame, press("取消")], None),
    (("n", "p"), [close_through_frame], None),
])
def test_number_box_answers(qv, root, arguments, actions, answer):
    result, _ = run_box(root, lambda: qv.Dialog.NumberBox(*arguments), *actions)
    assert result == answer


MULTI = [
    # (prompts, action, answer)
    (["name", "age"], fill("Ann", "7", then=press("确定")), {"name": "Ann", "age": "7"}),
    (["name", "age"], press("确定"), {"name": "", "age": ""}),
    (["name", "age"], fill("Ann", "7", then=key("Escape", on_focus=True)), {}),
    (["name", "age"], fill("Ann", "7", then=close_through_frame), {}),
    # Equal prompts: one key, in the upper row's place, with the lower field's text.
    (["a", "b", "a"], fill("upper", "middle", "lower", then=press("确定")), {"a": "lower", "b": "middle"}),
    ([3, 1.5], fill("x", "y", then=press("确定")), {3: "x", 1.5: "y"}),
    ([], press("确定"), {}),
    ([], key("Escape"), {}),
]


@pytest.mark.parametrize("prompts, action, answer", MULTI)
def test_multenter_box(qv, root, prompts, action, answer):
    result, seen = run_box(root, lambda: qv.Dialog.MultenterBox("m", prompts), action)
    assert result == answer and type(result) is dict
    assert list(result) == list(answer)
    assert seen[0]["labels"] == [str(p) for p in prompts] and seen[0]["buttons"] == ["确定"]
    # The first field holds the focus.
    assert seen[0]["focus"].endswith("!entry") == bool(prompts)


def test_multenter_box_takes_return_in_any_field(qv, root):
    focus = []

    def in_second_field(top):
        second = widgets(top, tk.Entry)[1]
        fill("one", "two")(top)
        second.focus_force()
        top.update()
        focus.append(top.focus_get())
        second.event_generate("<Return>")

    result, _ = run_box(root, lambda: qv.Dialog.MultenterBox("m", ["a", "b"]), in_second_field)
    assert result == {"a": "one", "b": "two"}
    assert str(focus[0]).endswith("!entry2")


def test_multenter_box_stays_open_when_a_prompt_cannot_be_a_key(qv, root, capsys):
    result, seen = run_box(root, lambda: qv.Dialog.MultenterBox("m", [["not", "hashable"]]),
                           fill("x", then=lambda top: (press("确定")(top), top.after(100, key("Escape")(top)))))
    assert result == {}
    assert "TypeError" in capsys.readouterr().err


@pytest.mark.parametrize("choices, action, answer", [
    (["x", "y", "z"], tick(2, 0, then=press("确定")), ["x", "z"]),
    (["x", "y", "z"], press("确定"), []),
    (["x", "y"], tick(0, then=key("Escape")), []),
    (["x", "y"], tick(0, then=close_through_frame), []),
    (["x", "x"], tick(0, 1, then=key("Return")), ["x", "x"]),
    ([], press("确定"), []),
])
def test_multchoice_box(qv, root, choices, action, answer):
    result, seen = run_box(root, lambda: qv.Dialog.MultchoiceBox("c", "pick", choices), action)
    assert result == answer and type(result) is list
    assert seen[0]["labels"] == ["pick"] and seen[0]["checks"] == choices and seen[0]["buttons"] == ["确定"]


def on_focus_of(pick, name, *setup):
    """Readies the box with setup, gives the focus to the widget that pick
    finds and presses the key there, where the user's key arrives."""
    def act(top):
        for step in setup:
            step(top)
        pick(top).focus_force()
        top.update()
        key(name, on_focus=True)(top)
    return act


def check(index):
    return lambda top: widgets(top, tk.Checkbutton)[index]


def entry(index):
    return lambda top: widgets(top, tk.Entry)[index]


def the_button(caption):
    return lambda top: button(top, caption)


def the_box(top):
    return top


KEYS_ON_THE_FOCUS = [
    # (box, arguments, action, answer): the focused widget's own bindings
    # (a check button toggles on Return) neither change nor add to the answer.
    ("MultchoiceBox", ("c", "p", ["a", "b", "c"]), on_focus_of(check(1), "Return", tick(0, 1)), ["a", "b"]),
    ("MultchoiceBox", ("c", "p", ["a", "b", "c"]), on_focus_of(check(1), "Return", tick(1)), ["b"]),
    ("MultchoiceBox", ("c", "p", ["a", "b", "c"]), on_focus_of(check(2), "Return", tick(0, 1)), ["a", "b"]),
    ("MultchoiceBox", ("c", "p", ["a", "b", "c"]), on_focus_of(check(0), "Return"), []),
    ("MultchoiceBox", ("c", "p", ["a", "b"]), on_focus_of(check(0), "Escape", tick(0)), []),
    ("MultchoiceBox", ("c", "p", ["a", "b"]), on_focus_of(the_button("确定"), "Return", tick(1)), ["b"]),
    ("MultchoiceBox", ("c", "p", ["a", "b"]), on_focus_of(the_box, "Return", tick(0)), ["a"]),
    ("MultenterBox", ("m", ["a", "b"]), on_focus_of(entry(1), "Return", fill("one", "two")), {"a": "one", "b": "two"}),
    ("MultenterBox", ("m", ["a", "b"]), on_focus_of(the_button("确定"), "Escape", fill("one", "two")), {}),
    ("InputBox", ("t", "p"), on_focus_of(the_button("取消"), "Return", fill("typed")), "typed"),
    ("InputBox", ("t", "p"), on_focus_of(the_button("确定"), "Escape", fill("typed")), None),
    ("PasswordBox", ("t", "p"), on_focus_of(the_button("取消"), "Return", fill("secret")), "secret"),
    ("YnBox", ("t", "p"), on_focus_of(the_button("否"), "Return"), True),
    ("YnBox", ("t", "p"), on_focus_of(the_button("是"), "Escape"), False),
    ("MsgBox", ("t", "p"), on_focus_of(the_button("确定"), "Return"), None),
]


@pytest.mark.parametrize("box, arguments, action, answer", KEYS_ON_THE_FOCUS)
def test_return_and_escape_answer_from_the_focused_widget(qv, root, box, arguments, action, answer):
    result, _ = run_box(root, lambda: getattr(qv.Dialog, box)(*arguments), action)
    assert result == answer


def test_multchoice_box_returns_the_choices_themselves(qv, root):
    first, second = ("a",), 2
    result, _ = run_box(root, lambda: qv.Dialog.MultchoiceBox("c", "pick", [first, second]),
                        tick(0, 1, then=press("确定")))
    assert result[0] is first and result[1] is second


def x_windows(view):
    """The id of every window the X server holds, as another client sees them."""
    found, todo = set(), [view.screen().root]
    while todo:
        window = todo.pop()
        found.add(window.id)
        try:
            todo.extend(window.query_tree().children)
        except Exception:
            pass  # gone while we looked
    return found


@pytest.mark.parametrize("box, arguments, actions", [
    ("MsgBox", ("t", "p"), [press("确定")]),
    ("InputBox", ("t", "p"), [ENTRY_OK]),
    ("PasswordBox", ("t", "p"), [key("Escape")]),
    ("YnBox", ("t", "p"), [press("是")]),
    # The error box on the way counts as much as the last one.
    ("NumberBox", ("t", "p"), [fill("x", then=press("确定")), press("确定"), fill("5", then=press("确定"))]),
    ("MultenterBox", ("t", ["a", "b"]), [press("确定")]),
    ("MultchoiceBox", ("t", "p", ["x"]), [tick(0, then=press("确定"))]),
])
def test_an_answered_box_is_off_the_screen_when_its_call_returns(qv, root, box, arguments, actions):
    shown = []
    view = display.Display()

    def noting(action):
        def act(top):
            # The box and Tk's wrapper around it; the window manager's frame
            # around that is the window manager's to remove.
            inner = view.create_resource_object("window", top.winfo_id())
            shown.extend([inner.id, inner.query_tree().parent.id])
            action(top)
        return act

    try:
        run_box(root, lambda: getattr(qv.Dialog, box)(*arguments), *map(noting, actions))
        left = set(shown) & x_windows(view)
    finally:
        view.close()
    assert shown and not left


BAD = [
    ("MsgBox", (1, "p"), "1 type should be str"),
    ("MsgBox", ("t", None), "None type should be str"),
    ("InputBox", (b"t", "p"), "b't' type should be str"),
    ("InputBox", ("t", 2), "2 type should be str"),
    ("InputBox", ("t", "p", None), "None type should be str"),
    ("PasswordBox", (["t"], "p"), "['t'] type should be str"),
    ("PasswordBox", ("t", 0.5), "0.5 type should be str"),
    ("NumberBox", (1, "p"), "1 type should be str"),
    ("NumberBox", ("t", None), "None type should be str"),
    ("NumberBox", ("t", "p", None), "None type should be str"),
    ("NumberBox", ("t", "p", "", "1"), "1 type should be int"),
    ("NumberBox", ("t", "p", "", 1, 2.5), "2.5 type should be int"),
    ("NumberBox", ("t", "p", "", None, None, 3), "3 type should be str"),
    ("YnBox", (True, "p"), "True type should be str"),
    ("YnBox", ("t", {}), "{} type should be str"),
    ("MultenterBox", (5, ["a"]), "5 type should be str"),
    ("MultenterBox", ("t", ("a", "b")), "('a', 'b') type should be list"),
    ("MultchoiceBox", (None, "p", []), "None type should be str"),
    ("MultchoiceBox", ("t", 7, []), "7 type should be str"),
    ("MultchoiceBox", ("t", "p", ("x",)), "('x',) type should be list"),
]


@pytest.mark.parametrize("box, arguments, text", BAD)
def test_bad_arguments_raise_before_any_window(qv, root, box, arguments, text):
    before = root.winfo_children()
    with pytest.raises(TypeError) as error:
        getattr(qv.Dialog, box)(*arguments)
    assert str(error.value) == text
    assert root.winfo_children() == before


class Outside(threading.Thread):
    """Real input from another program: waits for the box titled `title`
    to be the active window, then runs each xdotool command in turn."""

    def __init__(self, title, *commands):
        super().__init__(daemon=True)
        self.title, self.commands, self.failure = title, commands, None

    def run(self):
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % self.title],
                                   capture_output=True, text=True, timeout=20, check=True)
            box = found.stdout.split()[0]
            assert wait_until(lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                                     text=True).stdout.strip() == box, 10)
            for command in self.commands:
                args = command() if callable(command) else command
                subprocess.run(["xdotool"] + args, check=True, timeout=20)
        except Exception as error:
            self.failure = error


def from_outside(root, command, title, *steps):
    helper = Outside(title, *steps)
    helper.start()
    with Answers(root):
        result = command()
    helper.join(20)
    assert helper.failure is None, helper.failure
    return result


def test_typed_answers_from_outside(qv, root):
    title = "input " + uuid.uuid4().hex[:6]
    # The default is selected: what is typed replaces it.
    assert from_outside(root, lambda: qv.Dialog.InputBox(title, "p", "default"), title,
                        ["type", "--delay", "20", "typed text"], ["key", "Return"]) == "typed text"
    title = "password " + uuid.uuid4().hex[:6]
    assert from_outside(root, lambda: qv.Dialog.PasswordBox(title, "p"), title,
                        ["type", "--delay", "20", "pa ss"], ["key", "Return"]) == "pa ss"
    title = "fields " + uuid.uuid4().hex[:6]
    assert from_outside(root, lambda: qv.Dialog.MultenterBox(title, ["a", "b"]), title,
                        ["type", "--delay", "20", "one"], ["key", "Tab"], ["type", "--delay", "20", "two"],
                        ["key", "Return"]) == {"a": "one", "b": "two"}
    # Ticked with Tab and space, answered with Return while the last ticked box has the focus.
    title = "choices " + uuid.uuid4().hex[:6]
    assert from_outside(root, lambda: qv.Dialog.MultchoiceBox(title, "p", ["a", "b", "c"]), title,
                        ["key", "Tab", "space", "Tab", "space"], ["key", "Return"]) == ["a", "b"]
    title = "escape " + uuid.uuid4().hex[:6]
    assert from_outside(root, lambda: qv.Dialog.InputBox(title, "p"), title,
                        ["type", "--delay", "20", "gone"], ["key", "Escape"]) is None


def test_clicks_from_outside(qv, root):
    """The box publishes where its buttons are; the clicks are real."""
    places = {}

    def publish(top):
        for widget in widgets(top, tk.Button) + widgets(top, tk.Checkbutton):
            places[widget.cget("text")] = (widget.winfo_rootx() + widget.winfo_width() // 2,
                                           widget.winfo_rooty() + widget.winfo_height() // 2)

    def click(caption):
        def command():
            assert wait_until(lambda: caption in places, 10)
            return ["mousemove", "--sync", str(places[caption][0]), str(places[caption][1]), "click", "1"]
        return command

    title = "yes or no " + uuid.uuid4().hex[:6]
    with Answers(root, publish):
        assert from_outside(root, lambda: qv.Dialog.YnBox(title, "p"), title, click("否")) is False
    places.clear()
    title = "choices " + uuid.uuid4().hex[:6]
    with Answers(root, publish):
        assert from_outside(root, lambda: qv.Dialog.MultchoiceBox(title, "p", ["x", "y", "z"]), title,
                            click("z"), click("x"), click("确定")) == ["x", "z"]


def test_a_box_from_another_thread_is_refused(qv, root):
    before = root.winfo_children()
    outcome = []

    def ask():
        try:
            outcome.append(qv.Dialog.YnBox("t", "p"))
        except RuntimeError as error:
            outcome.append(str(error))

    asker = threading.Thread(target=ask)
    asker.start()
    asker.join(30)
    assert outcome == ["main thread is not in main loop"]
    assert root.winfo_children() == before
