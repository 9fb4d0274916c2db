#include "input/landing/opened_popups.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/popup_windows.hpp"
#include "desktop/x11/window_words.hpp"
#include "input/pointer/pointer_grabbed.hpp"
#include "input/typing/keyboard.hpp"

namespace qv::input {

namespace x11 = desktop::x11;
namespace elements = desktop::elements;
using desktop::WindowId;

namespace {

int program_of(const elements::Element& e) {
  if (e.kind() != elements::Element::Kind::Accessible) return 0;
  elements::AtspiLock lock;
  return elements::process_id(e.accessible()->get());
}

// Those that Escape may close: what shows on the screen, tooltips aside.
std::vector<WindowId> popups_of(int pid) {
  const std::vector<x11::PopupWindow> shown = x11::popup_windows(pid);
  std::vector<WindowId> ids;
  x11::DisplayLock lock;
  for (const x11::PopupWindow& w : shown) {
    if (w.on_screen && !x11::typed_as_tooltip(lock.display(), w.id)) ids.push_back(w.id);
  }
  return ids;
}

bool beyond(const std::vector<WindowId>& now, const std::vector<WindowId>& before) {
  return std::any_of(now.begin(), now.end(),
                     [&](WindowId w) { return std::find(before.begin(), before.end(), w) == before.end(); });
}

constexpr int kVkEscape = 0x1B;  // VK_ESCAPE

// The least wait for a popup to go, for a command that allows a busy
// program less.
constexpr double kMinCloseWait = 2.0;

double close_wait() { return std::max(kMinCloseWait, elements::reply_wait()); }

// Waits until fewer than `shown` popups of the process show; answers how
// many do then, or `shown` where none went within `seconds`.
size_t await_fewer(int pid, size_t shown, double seconds, const core::InterruptCheck& check) {
  const core::Deadline deadline(seconds);
  for (;;) {
    const size_t now = popups_of(pid).size();
    if (now < shown || deadline.expired()) return std::min(now, shown);
    check();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::vector<WindowId> program_popups(const elements::Element& e) {
  const int pid = program_of(e);
  return pid > 0 ? popups_of(pid) : std::vector<WindowId>{};
}

void close_popups_beyond(const elements::Element& e, const std::vector<WindowId>& before,
                         const core::InterruptCheck& check) {
  const int pid = program_of(e);
  if (pid <= 0 || !beyond(popups_of(pid), before)) return;
  send_key(kVkEscape, check);
  const core::Deadline deadline(close_wait());
  while (beyond(popups_of(pid), before)) {
    if (deadline.expired()) {
      throw core::Error("the popup that the click on " + elements::element_words(e) +
                        " opened did not close on Escape");
    }
    check();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void close_popups_beside(const elements::Element& e, const x11::TopWindow& popup, int screen,
                         std::pair<int, int> point, const core::InterruptCheck& check) {
  const auto there = x11::top_window(x11::windows_at(screen, point.first, point.second, 0).top);
  if (there && there->popup && there->pid == popup.pid) return;
  if (elements::on_menu_bar(e)) return;
  const std::string subject = "the press on " + elements::element_words(e) + " beside " +
                              x11::window_words(popup) + ", which its program holds the pointer for";
  size_t shown = popups_of(popup.pid).size();
  while (shown > 0) {
    send_key(kVkEscape, check);
    const size_t left = await_fewer(popup.pid, shown, close_wait(), check);
    if (left == shown) throw core::Error(subject + ": the popup did not close on Escape, so nothing is pressed");
    shown = left;
    // A popup left that holds no grab takes no press beside it, and an
    // Escape more would go to the focused window: a dialog takes it for
    // Cancel.
    if (shown > 0 && await_free_pointer(0, check)) return;
  }
  if (!await_free_pointer(close_wait(), check)) {
    throw core::Error(subject + ": the pointer stayed grabbed after the popup closed on Escape, so nothing is "
                                "pressed");
  }
}

}  // namespace qv::input
