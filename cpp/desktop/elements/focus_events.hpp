#pragma once
// The keyboard focus as each program's toolkit announces it: the "focused"
// state changes that GTK, Qt, browsers and GTK 4 send on the accessibility
// bus whenever one of their widgets takes the keyboard or loses it, which is
// what screen readers follow. A FOCUSED mark read from a widget may be left
// over (a pane hidden while a widget in it had the focus; Qt's widgets whose
// focus proxy holds the focus; a browser's page after its address bar took
// the keys); the latest announcement is not.
//
// The process listens on a connection of its own to the accessibility bus,
// asked for these signals alone: libatspi's event handlers run inside the
// D-Bus dispatch of whatever call is waiting for its answer, and ask a
// program they have not met a question of their own there, which hangs
// (atspi_session.cpp). The listener is set up when the AT-SPI session
// starts, and again on a bus started anew: one hello to the bus, and the
// registry told without waiting, which tells the toolkits (Qt sends nothing
// before it hears of a listener). What came in is read without waiting
// whenever a program's focus is asked for.
// A program's announcements before it heard of the listener are not known;
// nor is anything in a child forked from the process, which listens on a
// connection of its own from its first question on.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qv::desktop::elements {

// Starts listening on the bus that the AT-SPI session has just connected
// to, at its start and after the bus it used went away. Where the bus
// cannot be reached on a connection of our own, nothing is ever announced.
void listen_for_focus();

// One "focused" state change that a program announced.
struct FocusChange {
  std::string path;  // the object's path in its program
  bool taken = true;  // it took the focus; false: it lost it
};

// What a program announced of its focus: its latest change for each of the
// last objects it named, the latest first. The latest change alone does
// not say who holds the focus now. A program may announce an object taking
// the focus while another keeps it: LibreOffice announces its window's
// root pane, as the window comes to the front, after the paragraph that
// has the caret, and never that the paragraph lost it. And one it announced
// taking the focus may lose it without a word: Qt announces the item of a
// menu chosen with the pointer, the editor that had the focus losing it,
// and, the menu gone, nothing more, while the editor has the focus again.
struct AnnouncedFocus {
  std::vector<FocusChange> latest;
};

// Changes of this many objects are read for the holder of the focus; those
// of more are kept for a program whose views announce their rows: a Qt
// program's current row of every view, announced as it changes, takes the
// place of the widget that has the keyboard within a few changes (Kate's
// document lists and its menus' items).
inline constexpr std::size_t kChangesRead = 8;
inline constexpr std::size_t kChangesKept = 32;

// What the program owning `bus_name` on the accessibility bus announced,
// read once what it sent before it answered a ping has come in (one round
// trip, the program's own answer, kMinReplyWait at most); none where it
// announced nothing since the listener started. The changes of at most
// kChangesKept objects.
std::optional<AnnouncedFocus> announced_focus(const std::string& bus_name);

}  // namespace qv::desktop::elements
