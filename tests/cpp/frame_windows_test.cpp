#include <gtest/gtest.h>

#include "desktop/elements/frame_windows.hpp"

namespace qv::desktop::elements {
namespace {

x11::ClientWindow window(WindowId id, int pid, const std::string& title, Rect r) {
  x11::ClientWindow w;
  w.id = id;
  w.pid = pid;
  w.title = title;
  w.rect = r;
  w.mapped = true;
  return w;
}

struct MatchCase {
  const char* what;
  std::vector<FrameFacts> frames;
  std::vector<x11::ClientWindow> windows;
  std::vector<WindowId> expected;
};

TEST(FrameWindows, MatchesByProcessThenTitleThenGeometry) {
  const Rect a{100, 100, 480, 400};
  const Rect b{600, 300, 480, 400};
  const MatchCase cases[] = {
      {"the process decides over an equal title of another program",
       {{10, "Editor", a}},
       {window(1, 20, "Editor", a), window(2, 10, "Editor", a)},
       {2}},
      {"the same process with a title changed since: still its window",
       {{10, "Editor", a}},
       {window(1, 10, "Editor - saved", a)},
       {1}},
      {"two windows of one process: the title decides",
       {{10, "Second", a}, {10, "First", b}},
       {window(1, 10, "First", b), window(2, 10, "Second", a)},
       {2, 1}},
      {"two windows of one process with one title: the nearer rectangle",
       {{10, "Untitled", b}, {10, "Untitled", a}},
       {window(1, 10, "Untitled", a), window(2, 10, "Untitled", b)},
       {2, 1}},
      {"another process and another title: no window",
       {{10, "Editor", a}},
       {window(1, 20, "Terminal", a)},
       {0}},
      {"a window without a pid needs the title",
       {{10, "Editor", a}, {11, "Viewer", b}},
       {window(1, 0, "Editor", b), window(2, 0, "Something", b)},
       {1, 0}},
      {"a process seen under another pid (a sandbox) with an equal title",
       {{10, "Editor", a}},
       {window(1, 3, "Editor", a)},
       {1}},
      {"a frame without extents takes the best by process and title",
       {{10, "Editor", std::nullopt}},
       {window(1, 10, "Other", a), window(2, 10, "Editor", b)},
       {2}},
      {"one window never goes to two frames",
       {{10, "Editor", a}, {10, "Editor", b}},
       {window(1, 10, "Editor", a)},
       {1, 0}},
      {"no windows", {{10, "Editor", a}}, {}, {0}},
  };
  for (const auto& c : cases) {
    x11::LazyDpiScales unscaled{std::vector<double>{}};
    EXPECT_EQ(match_frames(c.frames, c.windows, unscaled), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace qv::desktop::elements
