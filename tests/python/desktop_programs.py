"""Programs nobody here wrote, driven as a user drives them: Qt 5 editors
(kwrite and kate on KDE Frameworks, featherpad), a calculator and file manager, document
viewers of GTK 3 (atril) and KDE (okular), file managers of GTK 3 (thunar) and KDE (dolphin), Qt 6's settings tool, a Qt Quick colour tool (kontrast), a
GTK 4 calculator with client-side decorations, a GTK 4 editor whose menus are popovers and LibreOffice's own
windows (Calc, Writer). A program counts as started once
a widget of its window is on the accessibility bus: GTK 4 exports its tree a
few seconds after its window shows, and until then the window is a bare X
window. Each runs on throwaway settings and folders ({folder} in its argv and
title), so a test leaves nothing behind; one given a home folder keeps its
settings and data there."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

from conftest import PROGRAM_START
from qvrpa import uiautomation as uia

# argv, the window's accessible name, a widget inside it (type, name)
PROGRAMS = {
    "featherpad": (["/usr/bin/featherpad"], "Untitled", ("ButtonControl", "New")),
    # KDE's editor names its window after the file, a space after the name.
    "kwrite": (["/usr/bin/kwrite", "{folder}/note.txt"], "note.txt ", ("EditControl", "note.txt")),
    # KDE's editor with its panes (document lists, a file's diagnostics), in an instance of its own.
    "kate": (["/usr/bin/kate", "--new", "{folder}/note.txt"], "note.txt ", ("EditControl", "note.txt")),
    # Opens {folder}/three.pdf, which the test gives it (files=).
    "atril": (["/usr/bin/atril", "{folder}/three.pdf"], "three.pdf", ("EditControl", "page-label-entry")),
    # KDE's document viewer, Qt 5 at the display's own factor (100 dots per inch on Xvfb: 1.04); it names
    # its window after the file, a space after the name, and opens {folder}/three.pdf as atril does.
    "okular": (["/usr/bin/okular", "{folder}/three.pdf"], "three.pdf ", ("MenuItemControl", "Bookmarks")),
    "gnome-calculator": (["/usr/bin/gnome-calculator"], "Calculator", ("ButtonControl", "7 7")),
    "gnome-text-editor": (["/usr/bin/gnome-text-editor", "--standalone", "{folder}/note.txt"],
                          "note.txt ({folder}) - Text Editor", ("ButtonControl", "Menu")),
    "speedcrunch": (["/usr/bin/speedcrunch"], "SpeedCrunch", ("MenuItemControl", "Session")),
    # Qt Quick (Kirigami): its opening size cuts its page's last row of buttons off.
    "kontrast": (["/usr/bin/kontrast"], "Kontrast", ("ButtonControl", "Invert")),
    # Its window has the name of the folder that it shows (its argument); the
    # header "Name" is that of its detailed view.
    "pcmanfm-qt": (["/usr/bin/pcmanfm-qt"], None, ("HeaderItemControl", "Name")),
    # GTK 3; its window has the name of the folder that it shows (its
    # argument) and " - Thunar".
    "thunar": (["/usr/bin/thunar"], None, ("ButtonControl", "List View")),
    # KDE's file manager (Qt 5), a view of its own make; its window has the name of the folder that it shows (its
    # argument), and its status bar a zoom slider.
    "dolphin": (["/usr/bin/dolphin", "--new-window"], None, ("SliderControl", "Zoom")),
    # Qt 6: the settings of Qt 6 programs, written to qt6ct/qt6ct.conf in the configuration folder.
    "qt6ct": (["/usr/bin/qt6ct"], "Qt6 Configuration Tool", ("ButtonControl", "Apply")),
}
NOTE = "hello world\nsecond line\n"  # what note.txt in the folder holds


def pdf_bytes(pages):
    """A PDF of `pages` pages, each showing its number in large type."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for number in range(1, pages + 1):
        text = "BT /F1 48 Tf 100 600 Td (Page %d) Tj ET" % number
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                       " /Contents %d 0 R >>" % len(objects))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), pages)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


class DesktopProgram:
    def __init__(self, name, home=None, args=(), title=None, files=None):
        """`files`: more files for the folder, by name, as bytes."""
        argv, default_title, (kind, widget) = PROGRAMS[name]
        self.folder = tempfile.mkdtemp(prefix="qvprogram")
        with open(os.path.join(self.folder, "note.txt"), "w") as note:
            note.write(NOTE)
        for file_name, data in (files or {}).items():
            with open(os.path.join(self.folder, file_name), "wb") as out:
                out.write(data)
        argv = [part.format(folder=self.folder) for part in argv] + list(args)
        self.title = title or default_title.format(folder=self.folder)
        # Settings in memory, state and configuration in the throwaway folder.
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            env[variable] = os.path.join(self.folder, variable.lower())
        if home is not None:
            env.update(HOME=str(home), XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        # GTK 4 joins the accessibility registry only once it runs; a look at
        # the desktop starts it.
        uia.GetRootControl().GetChildren()
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.target = "WindowControl(searchDepth=1, Name='%s')" % self.title
        # A widget of it, not the window alone: the window may show before its
        # tree does, and searches of half a minute each walk a big tree on a
        # busy machine too. Until the program shows it or ends.
        self.window = uia.WindowControl(searchDepth=1, Name=self.title)
        shown = getattr(self.window, kind)(Name=widget)
        deadline = time.monotonic() + PROGRAM_START
        while not self._shows(shown):
            if self.process.poll() is not None or time.monotonic() > deadline:
                code = self.process.poll()
                self.close()
                raise RuntimeError("no accessible window of %s (%s)" % (
                    name, "in %d s" % PROGRAM_START if code is None else "it ended with status %d" % code))

    @staticmethod
    def _shows(widget):
        try:
            return widget.Exists(30)
        except TimeoutError:
            return False  # a program still building its window may not answer in time

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    # A fixture holds one for its test: "with DesktopProgram(name) as program: yield program".
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Office:
    """LibreOffice's own window of one of its programs, "calc" or "writer" (libreoffice-calc or
    libreoffice-writer with libreoffice-gtk3), on a throwaway profile that opens no tip of the day
    over the document, started once the document is on the bus (Calc's: its sheet's table). The
    launcher starts the office in a session of its own, which close() ends."""

    PROGRAM_FOLDER = "/usr/lib/libreoffice/program"
    LIBRARIES = {"calc": "libsclo.so", "writer": "libswlo.so"}
    SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse">
<value>false</value></prop></item>
</oor:items>
"""

    @classmethod
    def installed(cls, program):
        return all(os.path.exists(os.path.join(cls.PROGRAM_FOLDER, library))
                   for library in ("libvclplug_gtk3lo.so", cls.LIBRARIES[program]))

    def __init__(self, program):
        self.profile = tempfile.mkdtemp(prefix="qvoffice")
        os.makedirs(os.path.join(self.profile, "user"))
        with open(os.path.join(self.profile, "user", "registrymodifications.xcu"), "w") as settings:
            settings.write(self.SETTINGS)
        # Its GTK 3 windows whatever desktop the session names.
        self.process = subprocess.Popen(["/usr/bin/libreoffice", "--" + program, "--norestore", "--nologo",
                                         "-env:UserInstallation=file://" + self.profile],
                                        env=dict(os.environ, SAL_USE_VCLPLUGIN="gtk3"), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.class_name = "libreoffice-" + program
        self.window = uia.WindowControl(searchDepth=1, ClassName=self.class_name)
        self.document = self.window.TableControl() if program == "calc" else self.window.DocumentControl()
        try:
            # A first start on a new profile takes long on a busy machine.
            deadline = time.monotonic() + 300
            while not self.document.Exists(1):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("no %s window with its document (the launcher's exit code: %s; windows: %s)"
                                       % (program, self.process.poll(), [(w.Name, w.ClassName) for w in
                                                                         uia.GetRootControl().GetChildren()]))
            if program == "calc":
                # Calc makes its sheet's table anew each time the sheet's
                # window gets the focus: the table found before that would go.
                # A window that kept the focus as the office's showed (a loaded
                # window manager gives it late) is what a person clicks away from.
                # A window already active keeps its focus where it is inside
                # it: from the second turn on, a person clicks on the sheet.
                activate_at = time.monotonic() + 20
                tried = []
                while not self._sheet_has_the_focus():
                    if self.process.poll() is not None or time.monotonic() > deadline:
                        raise RuntimeError("Calc's sheet never got the keyboard focus (%s; %s; tried: %s)" % (
                            "the office ended" if self.process.poll() is not None else "in 300 s",
                            self._where_the_focus_is(), tried))
                    if time.monotonic() > activate_at:
                        tried.append(self._bring_forward(click=bool(tried)))
                        activate_at = time.monotonic() + 10
                    time.sleep(0.1)
                self.document = self.window.TableControl()
        except BaseException:
            # An office left running would answer the next tests' searches.
            self.close()
            raise

    @staticmethod
    def _sheet_has_the_focus():
        try:
            focused = uia.GetFocusedControl()
            return focused is not None and focused.ControlType == "TableControl"
        except (LookupError, TimeoutError):
            return False

    def _bring_forward(self, click):
        """What SetActive answered, and the click on the sheet where asked for, as the report of a failed start
        names them."""
        said = []
        try:
            said.append("SetActive: %s" % self.window.SetActive())
            if click:
                self.window.TableControl().Click(simulateMove=False)
                said.append("clicked")
        except Exception as error:  # the office may still be building its window
            said.append(repr(error))
        return ", ".join(said)

    @staticmethod
    def _where_the_focus_is():
        """What a failed start says of the desktop: the widget that has the keyboard, the windows on top."""
        try:
            focused = uia.GetFocusedControl()
            widget = None if focused is None else (focused.ControlType, focused.Name,
                                                   focused.GetTopLevelControl().Name)
        except Exception as error:  # the report of a failure must not fail in turn
            widget = repr(error)
        try:
            windows = [(w.Name, w.ClassName, w.ProcessId) for w in uia.GetRootControl().GetChildren()]
        except Exception as error:
            windows = repr(error)
        return "focus on %s; windows: %s" % (widget, windows)

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # The X server closes its windows once it sees the office go: a look
        # at the desktop before then lists windows that are gone.
        uia.WindowControl(searchDepth=1, ClassName=self.class_name).Disappears(10)
        shutil.rmtree(self.profile, ignore_errors=True)




@pytest.fixture
def calculator():
    program = DesktopProgram("gnome-calculator")
    yield program
    program.close()


def office_on_the_bus(kind, folder):
    """The office program `kind` whose toolkit answers through the
    accessibility bus, where a bus monitor sees every call: without a
    runtime folder (a plain file made in `folder` stands in for it) it opens
    no private socket."""
    no_folder = os.path.join(folder, "no runtime folder")
    with open(no_folder, "w"):
        pass
    saved = os.environ.get("XDG_RUNTIME_DIR")
    os.environ["XDG_RUNTIME_DIR"] = no_folder
    try:
        return Office(kind)
    finally:
        if saved is None:
            del os.environ["XDG_RUNTIME_DIR"]
        else:
            os.environ["XDG_RUNTIME_DIR"] = saved
