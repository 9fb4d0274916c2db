#pragma once
// Whether the session has locked the screen, as those who lock it tell: a
// locker that draws its shield in the compositor's own window (GNOME
// Shell's) shows no window of its own on top, and one that shows a window
// over the screen looks like any program's; the desktop's services say so
// outright. Asked only where another client holds a grab, and only of the
// services that run: a name without an owner is not activated.
//
// The bus answers for a user, not for a display, and any program may own a
// name on it: a service is believed only from the process that locks this
// display, as the X server knows its clients (a robot on a display of its
// own while the user's desktop is locked, or a program that answers for a
// locker, is told nothing).
namespace qv::desktop::session {

// What the session says locked the screen `screen` of the engine's display,
// as the words of a refusal name it ("GNOME Shell's screen shield, as
// org.gnome.ScreenSaver says, has locked the screen"): GNOME Shell's
// org.gnome.ScreenSaver and org.gnome.Shell.ScreenShield, where their owner
// is the screen's window manager, and the desktop's
// org.freedesktop.ScreenSaver, where its owner is a client of the display,
// on the session bus (GetActive), then logind's LockedHint of this process's
// session on the system bus, where the session's Display is this one;
// nullptr where none says so or none can be asked. A few round trips on
// private bus connections, each bounded, and on the display.
const char* screen_locked_by(int screen);

}  // namespace qv::desktop::session
