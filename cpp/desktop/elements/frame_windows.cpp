#include "desktop/elements/frame_windows.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/frame_geometry.hpp"
#include "desktop/elements/listed_frames.hpp"
#include "desktop/x11/display_dpi.hpp"
#include "desktop/x11/window_manager_answer.hpp"

namespace qv::desktop::elements {

namespace {

std::int64_t distance(const std::optional<Rect>& a, const Rect& b, x11::LazyDpiScales& display) {
  // A frame without extents is equally near to every candidate, so that
  // process and title alone decide.
  if (!a) return 0;
  // A toolkit on a scaled screen reports its frame in its own logical pixels.
  const auto scale = fits_unscaled(*a, b) ? std::nullopt : frame_scale(*a, b, display.get());
  const Rect f = scale ? place(*a, Placement{0, 0, 0, 0, *scale}) : *a;
  return std::llabs(std::int64_t{f.left} - b.left) + std::llabs(std::int64_t{f.top} - b.top) +
         std::llabs(std::int64_t{f.width} - b.width) +
         std::llabs(std::int64_t{f.height} - b.height);
}

struct Candidate {
  int pid_tier;    // 0 same process, 1 a side does not tell, 2 different processes
  int title_tier;  // 0 equal titles, 1 different
  std::int64_t dist;
  size_t frame;
  size_t window;
  auto key() const { return std::tie(pid_tier, title_tier, dist, frame, window); }
};

// The windows matched before, by frame identity. A window that is hidden
// (withdrawn) leaves the window manager's client list, but its frame still
// stands for it: a script that hid a window must be able to show it again.
// A match on equal titles also saves the next look-up of the same frame the
// whole match while the window is the same: its process and title as
// matched (X gives a gone client's ids to the next one, whose process
// differs; a renamed window is matched afresh). A frame never changes its
// window; a match on the process alone may have paired a frame with a
// sibling's window while its own was not listed, and is made afresh.
struct KnownWindow {
  WindowId window = 0;
  x11::WindowLabel label;  // as matched
  bool titled = false;     // matched with equal titles
  std::string name;        // the frame's accessible name while it had one
};

class KnownWindows {
 public:
  using Key = std::pair<std::string, std::string>;

  void remember(const Key& frame, const KnownWindow& w) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (known_.size() >= kMaxKnown) prune_locked();
    known_[frame] = w;
  }

  std::optional<KnownWindow> recall(const Key& frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = known_.find(frame);
    if (it == known_.end()) return std::nullopt;
    return it->second;
  }

  void forget(const Key& frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    known_.erase(frame);
  }

 private:
  static constexpr size_t kMaxKnown = 512;

  // Drops the older half; what is dropped is found again by matching as
  // long as the window is shown.
  void prune_locked() {
    auto it = known_.begin();
    for (size_t n = known_.size() / 2; n > 0 && it != known_.end(); --n) it = known_.erase(it);
  }

  std::mutex mutex_;
  std::map<Key, KnownWindow> known_;
};

KnownWindows& known_windows() {
  static KnownWindows k;
  return k;
}

}  // namespace

std::vector<WindowId> match_frames(const std::vector<FrameFacts>& frames,
                                   const std::vector<x11::ClientWindow>& windows,
                                   x11::LazyDpiScales& display) {
  std::vector<Candidate> candidates;
  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t w = 0; w < windows.size(); ++w) {
      const FrameFacts& fr = frames[f];
      const x11::ClientWindow& win = windows[w];
      const int pid_tier = (fr.pid == 0 || win.pid == 0) ? 1 : (fr.pid == win.pid ? 0 : 2);
      const int title_tier = fr.title == win.title ? 0 : 1;
      if (pid_tier != 0 && title_tier != 0) continue;
      candidates.push_back({pid_tier, title_tier, distance(fr.rect, win.rect, display), f, w});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.key() < b.key(); });

  std::vector<WindowId> result(frames.size(), 0);
  std::vector<bool> window_taken(windows.size(), false);
  for (const Candidate& c : candidates) {
    if (result[c.frame] != 0 || window_taken[c.window]) continue;
    result[c.frame] = windows[c.window].id;
    window_taken[c.window] = true;
  }
  return result;
}

DesktopTopLevels desktop_top_levels() {
  // X first, then AT-SPI: the two locks are never held together.
  std::vector<x11::ClientWindow> windows = x11::client_windows();
  x11::LazyDpiScales display;
  ListedFrames listed = listed_frames();
  std::vector<ListedFrame>& found = listed.frames;

  std::vector<FrameFacts> facts;
  facts.reserve(found.size());
  for (const auto& f : found) facts.push_back(f.facts);
  const std::vector<WindowId> matched = match_frames(facts, windows, display);

  DesktopTopLevels out;
  for (size_t i = 0; i < found.size(); ++i) {
    WindowId w = matched[i];
    int pid = 0;
    try {
      const auto key = elements::identity(found[i].accessible->get());
      if (w != 0) {
        const auto win = std::find_if(windows.begin(), windows.end(),
                                      [&](const x11::ClientWindow& c) { return c.id == w; });
        pid = win->pid;
        // Qt names a minimised window by its icon text, mostly empty: the
        // name it had is kept while its title bar says what it said then.
        std::string name = found[i].facts.title;
        if (const auto before = known_windows().recall(key); name.empty() && before && before->label.title == win->title)
          name = before->name;
        known_windows().remember(key, {w, {pid, win->title}, win->title == found[i].facts.title, std::move(name)});
      } else if (const auto before = known_windows().recall(key)) {
        // Not among the clients now: still the frame's window if it exists
        // and no other frame took it.
        if (std::find(matched.begin(), matched.end(), before->window) == matched.end() &&
            x11::still_window_of(before->window, before->label.pid)) {
          w = before->window;
          pid = before->label.pid;
        } else {
          known_windows().forget(key);
        }
      }
    } catch (const core::ElementGone&) {
    }
    out.frames.push_back(
        {std::move(found[i].accessible), w, pid, KnownFacts{found[i].role, std::move(found[i].facts.title)}});
  }
  for (auto& w : windows) {
    if (std::find(matched.begin(), matched.end(), w.id) != matched.end()) continue;
    // A window whose program did not answer may show a frame that was not
    // read: as a bare window it would hold nothing, and a search in it would
    // find nothing without having asked. Where a silent program could not
    // even be told, any window may be its.
    const bool silent = listed.unidentified ||
                        (w.pid != 0 && std::find(listed.silent.begin(), listed.silent.end(),
                                                 w.pid) != listed.silent.end());
    (silent ? out.unread_windows : out.bare_windows).push_back(std::move(w));
  }
  return out;
}

bool retake_once_listed(DesktopTopLevels& tops) {
  std::vector<WindowId> seen;
  for (const auto& f : tops.frames) seen.push_back(f.window);
  for (const auto& w : tops.bare_windows) seen.push_back(w.id);
  for (const auto& w : tops.unread_windows) seen.push_back(w.id);
  if (!x11::window_manager_listed_more(seen)) return false;
  tops = desktop_top_levels();
  return true;
}

std::optional<TopLevelFrame> frame_of_unread_window(WindowId xid) {
  std::vector<x11::ClientWindow> windows = x11::client_windows();
  const auto shown = std::find_if(windows.begin(), windows.end(),
                                  [&](const x11::ClientWindow& w) { return w.id == xid; });
  if (shown == windows.end()) {
    throw core::ElementGone("window " + std::to_string(xid) + " no longer exists");
  }
  const x11::ClientWindow window = *shown;
  x11::LazyDpiScales display;
  ListedFrames listed;
  try {
    listed = listed_frames(window.pid);
  } catch (const core::Timeout&) {
    listed.unidentified = true;
  }
  if (listed.unidentified ||
      std::find(listed.silent.begin(), listed.silent.end(), window.pid) != listed.silent.end()) {
    throw core::Timeout("the window \"" + window.title + "\": its program (process " +
                        std::to_string(window.pid) + ") did not answer within " +
                        core::short_number_text(told_reply_wait()) + " s");
  }
  std::vector<ListedFrame>& found = listed.frames;
  std::vector<FrameFacts> facts;
  facts.reserve(found.size());
  for (const auto& f : found) facts.push_back(f.facts);
  const std::vector<WindowId> matched = match_frames(facts, windows, display);
  for (size_t i = 0; i < found.size(); ++i) {
    if (matched[i] == xid) return TopLevelFrame{std::move(found[i].accessible), xid, window.pid, std::nullopt};
  }
  return std::nullopt;
}

FrameWindow window_of_frame(const AccessibleRef& frame) {
  const auto wanted = elements::identity(frame.get());
  // Matched before with equal titles, and the window unchanged since: the
  // same window a whole match would give, without listing every top-level.
  if (const auto known = known_windows().recall(wanted); known && known->titled) {
    if (x11::window_label(known->window) == known->label) return {known->window, known->label.pid};
  }
  const auto shown_in = [&wanted](const DesktopTopLevels& tops) -> std::optional<FrameWindow> {
    for (const auto& f : tops.frames) {
      try {
        if (elements::identity(f.accessible->get()) == wanted) return FrameWindow{f.window, f.window_pid};
      } catch (const core::ElementGone&) {
      }
    }
    return std::nullopt;
  };
  auto tops = desktop_top_levels();
  auto shown = shown_in(tops);
  // A frame shown without a window: a new one, maybe, that the window
  // manager has yet to list.
  if (shown && shown->window == 0 && retake_once_listed(tops)) shown = shown_in(tops);
  if (shown) return *shown;
  // Not listed now (the toolkit counts it hidden): the window it had.
  const auto before = known_windows().recall(wanted);
  if (before && x11::still_window_of(before->window, before->label.pid)) {
    return {before->window, before->label.pid};
  }
  return {};
}

std::string name_while_titled(const AccessibleRef& frame, const std::string& title) {
  const auto known = known_windows().recall(elements::identity(frame.get()));
  return known && known->label.title == title ? known->name : std::string();
}

FrameWindow remembered_window_of_frame(const AccessibleRef& frame) {
  const auto known = known_windows().recall(elements::identity(frame.get()));
  if (known && x11::still_window_of(known->window, known->label.pid)) {
    return {known->window, known->label.pid};
  }
  return window_of_frame(frame);
}

}  // namespace qv::desktop::elements
