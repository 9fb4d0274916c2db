// Top-level windows under the test desktop's window manager (openbox): the
// test makes its own windows on its own connection, as an application would,
// and drives them through the engine's.
#include "desktop/x11/windows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

using qv::testing::DisplayPtr;
using qv::testing::eventually;
using qv::testing::TestWindow;
using qv::testing::WindowOptions;

bool in_client_list(WindowId id) {
  auto all = client_windows();
  return std::any_of(all.begin(), all.end(), [&](const ClientWindow& c) { return c.id == id; });
}

class X11Windows : public ::testing::Test {
 protected:
  DisplayPtr dpy = qv::testing::open_test_display();

  // A window the window manager has taken on.
  std::unique_ptr<TestWindow> managed(const WindowOptions& o = {}) {
    auto w = std::make_unique<TestWindow>(dpy.get(), o);
    const WindowId id = w->id();
    EXPECT_TRUE(eventually([&] { return in_client_list(id) && is_viewable(id); }))
        << "the window manager did not map the test window";
    return w;
  }

  Window frame_of(Window w) { return qv::testing::frame_of(dpy.get(), w); }

  // The window's outer rectangle as X itself has it: the geometry of its
  // frame, border included.
  Rect outer_of(Window w) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy.get(), frame_of(w), &root, &x, &y, &width, &height, &border, &depth);
    return Rect{x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
  }

  bool frame_shown(Window w) {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(dpy.get(), frame_of(w), &attrs) && attrs.map_state == IsViewable;
  }

  // Position in the root's stacking order, bottom first.
  long stacking_index(Window w) {
    const Window frame = frame_of(w);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(dpy.get(), DefaultRootWindow(dpy.get()), &root, &parent, &children, &n);
    long index = -1;
    for (unsigned int i = 0; i < n; ++i)
      if (children[i] == frame) index = i;
    if (children) XFree(children);
    return index;
  }
};

TEST_F(X11Windows, ClientListDescribesWindows) {
  struct Case {
    const char* what;
    WindowOptions options;
    std::string title;
  };
  std::vector<Case> cases{
      {"UTF-8 _NET_WM_NAME", {.title = "Prüfung 窗口 ✓", .x = 120, .y = 140}, "Prüfung 窗口 ✓"},
      {"Latin-1 WM_NAME only",
       {.title = "Café crème", .net_wm_name = false, .x = 300, .y = 160, .width = 250},
       "Café crème"},
      // The server knows the process of a window that does not name it.
      {"an X border, no _NET_WM_PID",
       {.title = "bordered", .x = 500, .y = 220, .border_width = 3, .net_wm_pid = false},
       "bordered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = managed(c.options);
    auto found = client_window(w->id());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, c.title);
    EXPECT_EQ(found->pid, ::getpid());
    EXPECT_EQ(found->wm_class, "QvTest");
    EXPECT_EQ(found->wm_instance, "qvtest");
    EXPECT_TRUE(found->mapped);
    // The outer rectangle: the window manager's frame around the window.
    EXPECT_EQ(found->rect, outer_of(w->id()));
    EXPECT_GT(found->rect.width, c.options.width);
    EXPECT_GT(found->rect.height, c.options.height);

    auto all = client_windows();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const ClientWindow& cw) { return cw.id == w->id(); });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->title, c.title);
    EXPECT_EQ(it->rect, found->rect);
    EXPECT_TRUE(window_exists(w->id()));
  }
  EXPECT_NE(root_window(), 0u);
  EXPECT_FALSE(in_client_list(root_window()));
}

TEST_F(X11Windows, LabelsAndProcessesTellAWindowFromOneThatTookItsId) {
  TestWindow w(dpy.get(), {.title = "Prüfung", .x = 150, .y = 120});
  TestWindow untitled(dpy.get(), {.title = "", .x = 200, .y = 120});
  EXPECT_EQ(window_label(w.id()), (WindowLabel{::getpid(), "Prüfung"}));
  EXPECT_EQ(window_label(untitled.id()), (WindowLabel{::getpid(), ""}));
  EXPECT_TRUE(still_window_of(w.id(), ::getpid()));
  EXPECT_FALSE(still_window_of(w.id(), ::getpid() + 1));
  const WindowId id = w.id();
  const WindowId untitled_id = untitled.id();
  w.destroy();
  untitled.destroy();
  // The server still names this client for the ids it gave it.
  EXPECT_EQ(window_process(id), ::getpid());
  EXPECT_FALSE(still_window_of(id, ::getpid()));
  EXPECT_EQ(window_label(id), std::nullopt);
  EXPECT_EQ(window_label(untitled_id), std::nullopt);
  EXPECT_EQ(window_label(0), std::nullopt);
  EXPECT_FALSE(still_window_of(0, 0));
}

TEST_F(X11Windows, ActivateFocusesAndRaises) {
  auto a = managed({.title = "first", .x = 100, .y = 100});
  auto b = managed({.title = "second", .x = 150, .y = 150});
  for (TestWindow* w : {a.get(), b.get(), a.get()}) {
    ASSERT_TRUE(activate(w->id(), 3.0));
    EXPECT_EQ(active_window(), w->id());
    TestWindow* other = w == a.get() ? b.get() : a.get();
    EXPECT_GT(stacking_index(w->id()), stacking_index(other->id())) << "not raised";
  }
}

TEST_F(X11Windows, MaximizeMinimizeRestore) {
  auto w = managed({.width = 300, .height = 180});
  const WindowId id = w->id();
  const Rect before = client_window(id)->rect;

  ASSERT_TRUE(maximize(id, 3.0));
  EXPECT_TRUE(is_maximized(id));
  EXPECT_GT(client_window(id)->rect.width, 1000);

  ASSERT_TRUE(restore(id, 3.0));
  EXPECT_FALSE(is_maximized(id));
  EXPECT_EQ(client_window(id)->rect, before);

  ASSERT_TRUE(minimize(id, 3.0));
  EXPECT_TRUE(is_minimized(id));
  EXPECT_FALSE(is_viewable(id));
  EXPECT_FALSE(frame_shown(id)) << "returned while the window was still on screen";
  EXPECT_NE(active_window(), id);
  EXPECT_FALSE(is_withdrawn(id));

  ASSERT_TRUE(restore(id, 3.0));
  EXPECT_FALSE(is_minimized(id));
  EXPECT_TRUE(is_viewable(id));
  EXPECT_EQ(client_window(id)->rect, before);

  // Maximising a minimised window brings it back as well.
  ASSERT_TRUE(minimize(id, 3.0));
  ASSERT_TRUE(maximize(id, 3.0));
  EXPECT_FALSE(is_minimized(id));
  EXPECT_TRUE(is_viewable(id));

  // Restoring a window that is both maximised and minimised clears both.
  ASSERT_TRUE(minimize(id, 3.0));
  ASSERT_TRUE(restore(id, 3.0));
  EXPECT_FALSE(is_maximized(id));
  EXPECT_FALSE(is_minimized(id));
}

TEST_F(X11Windows, Topmost) {
  auto w = managed();
  EXPECT_FALSE(is_above(w->id()));
  ASSERT_TRUE(set_above(w->id(), true, 3.0));
  EXPECT_TRUE(is_above(w->id()));
  // Another window activated later stays below it.
  auto other = managed({.title = "later", .x = 150, .y = 150});
  ASSERT_TRUE(activate(other->id(), 3.0));
  EXPECT_GT(stacking_index(w->id()), stacking_index(other->id()));
  ASSERT_TRUE(set_above(w->id(), false, 3.0));
  EXPECT_FALSE(is_above(w->id()));
}

// Move and resize act on the rectangle that the window's geometry reports,
// the frame's outer corner and size as X has them, also for a window that
// came with an X border of its own.
TEST_F(X11Windows, MoveAndResizeReachTheGeometry) {
  for (const int border : {0, 3}) {
    SCOPED_TRACE(::testing::Message() << "border " << border);
    auto w = managed({.width = 300, .height = 200, .border_width = border});
    const WindowId id = w->id();
    struct Step {
      bool is_move;
      int a, b;
    };
    for (const Step& s : std::vector<Step>{{true, 200, 150},
                                           {false, 420, 260},
                                           {true, 0, 30},
                                           {false, 160, 120},
                                           {true, 900, 500}}) {
      SCOPED_TRACE(::testing::Message() << (s.is_move ? "move " : "resize ") << s.a << "," << s.b);
      const Rect before = client_window(id)->rect;
      const Rect wanted = s.is_move ? Rect{s.a, s.b, before.width, before.height}
                                    : Rect{before.left, before.top, s.a, s.b};
      ASSERT_TRUE(s.is_move ? move(id, s.a, s.b, 3.0) : resize(id, s.a, s.b, 3.0));
      EXPECT_EQ(client_window(id)->rect, wanted);
      EXPECT_EQ(outer_of(id), wanted);
    }
    // A side of 0 asks for the smallest window; the other side still changes.
    ASSERT_TRUE(resize(id, 0, 100, 3.0));
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(dpy.get(), id, &attrs));
    EXPECT_EQ(attrs.width, 1);
    EXPECT_EQ(outer_of(id).height, 100);
  }
}

TEST_F(X11Windows, UnmanagedWindowsMoveWithPlainXlib) {
  for (const int border : {0, 4}) {
    SCOPED_TRACE(::testing::Message() << "border " << border);
    TestWindow w(dpy.get(), {.x = 40, .y = 50, .width = 90, .height = 60,
                             .override_redirect = true, .border_width = border});
    ASSERT_TRUE(eventually([&] { return is_viewable(w.id()); }));
    // The server hands out the ids of closed connections again, so the window
    // manager's list may still name a window of an earlier test by this id
    // until it has seen that window go.
    EXPECT_TRUE(eventually([&] { return !in_client_list(w.id()); }));
    ASSERT_TRUE(move(w.id(), 700, 400, 2.0));
    ASSERT_TRUE(resize(w.id(), 120, 80, 2.0));
    EXPECT_EQ(client_window(w.id())->rect, (Rect{700, 400, 120, 80}));
    EXPECT_EQ(outer_of(w.id()), (Rect{700, 400, 120, 80}));
    // States need a window manager that keeps them.
    EXPECT_FALSE(maximize(w.id(), 0.0));
    EXPECT_FALSE(set_above(w.id(), true, 0.0));
  }
}

TEST_F(X11Windows, HideWithdrawsAndShowMapsAgain) {
  auto w = managed();
  const WindowId id = w->id();
  ASSERT_TRUE(unmap_window(id, 3.0));
  EXPECT_FALSE(is_viewable(id));
  EXPECT_TRUE(eventually([&] { return !in_client_list(id); }));
  EXPECT_TRUE(window_exists(id));

  EXPECT_TRUE(is_withdrawn(id));

  ASSERT_TRUE(map_window(id, 3.0));
  EXPECT_TRUE(is_viewable(id));
  EXPECT_TRUE(eventually([&] { return in_client_list(id); }));
  EXPECT_FALSE(is_withdrawn(id));

  // Activation shows a withdrawn window, as it shows a minimised one.
  ASSERT_TRUE(unmap_window(id, 3.0));
  ASSERT_TRUE(activate(id, 3.0));
  EXPECT_TRUE(is_viewable(id));
  EXPECT_EQ(active_window(), id);
}

TEST_F(X11Windows, CloseReachesTheClient) {
  struct Case {
    const char* what;
    bool override_redirect;
  };
  for (const Case& c : {Case{"managed, through the window manager", false},
                        Case{"unmanaged, straight to the client", true}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TestWindow> w;
    if (c.override_redirect) {
      w = std::make_unique<TestWindow>(dpy.get(), WindowOptions{.override_redirect = true});
      ASSERT_TRUE(eventually([&] { return is_viewable(w->id()); }));
    } else {
      w = managed();
    }
    ASSERT_TRUE(close(w->id()));
    auto msg = w->client_message();
    ASSERT_TRUE(msg) << "no WM_DELETE_WINDOW arrived";
    EXPECT_EQ(msg->message_type, XInternAtom(dpy.get(), "WM_PROTOCOLS", False));
    EXPECT_EQ(static_cast<Atom>(msg->data.l[0]),
              XInternAtom(dpy.get(), "WM_DELETE_WINDOW", False));
    EXPECT_TRUE(window_exists(w->id())) << "closing is the client's decision";
  }
  // An unmanaged window that never said it can be closed is left alone.
  TestWindow mute(dpy.get(), {.override_redirect = true, .delete_protocol = false});
  EXPECT_FALSE(close(mute.id()));
  EXPECT_TRUE(window_exists(mute.id()));
}

TEST_F(X11Windows, VanishedWindowsAnswerFalse) {
  auto w = managed();
  const WindowId gone = w->id();
  w->destroy();
  ASSERT_TRUE(eventually([&] { return !window_exists(gone); }));

  for (WindowId id : {gone, WindowId{0}, WindowId{0x7ffffff0}}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(client_window(id));
    EXPECT_FALSE(window_exists(id));
    EXPECT_FALSE(is_maximized(id));
    EXPECT_FALSE(is_minimized(id));
    EXPECT_FALSE(is_above(id));
    EXPECT_FALSE(is_viewable(id));
    const std::vector<std::pair<const char*, std::function<bool()>>> requests{
        {"activate", [&] { return activate(id, 0.0); }},
        {"map", [&] { return map_window(id, 0.0); }},
        {"unmap", [&] { return unmap_window(id, 0.0); }},
        {"maximize", [&] { return maximize(id, 0.0); }},
        {"minimize", [&] { return minimize(id, 0.0); }},
        {"restore", [&] { return restore(id, 0.0); }},
        {"above", [&] { return set_above(id, true, 0.0); }},
        {"move", [&] { return move(id, 10, 10, 0.0); }},
        {"resize", [&] { return resize(id, 100, 100, 0.0); }},
        {"close", [&] { return close(id); }},
    };
    for (const auto& [name, request] : requests) EXPECT_FALSE(request()) << name;
  }
  EXPECT_FALSE(in_client_list(gone));
  // The engine's connection survived the errors.
  EXPECT_TRUE(window_exists(root_window()));
}

TEST_F(X11Windows, RequestsOnTheRootAnswerFalse) {
  const WindowId root = root_window();
  EXPECT_FALSE(activate(root, 0.0));
  EXPECT_FALSE(move(root, 10, 10, 0.0));
  EXPECT_FALSE(close(root));
  EXPECT_FALSE(unmap_window(root, 0.0));
  EXPECT_TRUE(is_viewable(root));
}

}  // namespace
}  // namespace qv::desktop::x11
