// The window manager's client lists on the root, which any client can
// write, of any length: the engine reads them as far as they name windows
// that exist, each once. The test makes its windows on its own connection,
// as a program would, writes the lists as another client could, and counts
// the requests that the engine's connection sends meanwhile.
// GoogleTest comes first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/x11/modal_windows.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/popup_windows.hpp"
#include "desktop/x11/windows.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

using qv::testing::DisplayPtr;
using qv::testing::eventually;
using qv::testing::TestWindow;

// Far more items than windows: ids that name no window, in a list that
// another client wrote.
constexpr unsigned long kForgedItems = 20000;

class ForgedClientLists : public ::testing::Test {
 protected:
  DisplayPtr dpy = qv::testing::open_test_display();
  Window root = DefaultRootWindow(dpy.get());

  std::vector<unsigned long> list(const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy.get(), root, XInternAtom(dpy.get(), name, False), 0, 1L << 22, False, XA_WINDOW, &type,
                       &format, &count, &after, &data);
    std::vector<unsigned long> items;
    if (data) items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return items;
  }

  // The list as the window manager wrote it, with ids of no window on top
  // of it (in the stacking order, above every window), then `again` once
  // more.
  static std::vector<unsigned long> forged(const std::vector<unsigned long>& real, Window again) {
    std::vector<unsigned long> out = real;
    const std::vector<unsigned long> none = no_windows();
    out.insert(out.end(), none.begin(), none.end());
    out.push_back(again);
    return out;
  }

  // Ids that no window has: past every id the server hands out here, and 0.
  static std::vector<unsigned long> no_windows() {
    std::vector<unsigned long> ids;
    for (unsigned long i = 0; i < kForgedItems; ++i) ids.push_back(i % 1000 == 0 ? 0 : 0x1FFF0000UL + i);
    return ids;
  }

  // The windows of the screen's tree, the root included.
  unsigned long windows_that_exist() {
    unsigned long count = 0;
    std::vector<Window> level{root};
    while (!level.empty()) {
      std::vector<Window> next;
      for (const Window w : level) {
        ++count;
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy.get(), w, &r, &parent, &children, &n)) continue;
        next.insert(next.end(), children, children + n);
        if (children) XFree(children);
      }
      level = std::move(next);
    }
    return count;
  }

  // The requests that the engine's connection sent for `call`.
  template <class Call>
  unsigned long requests_for(Call&& call) {
    const auto sent = [] {
      DisplayLock lock;
      XSync(lock.display(), False);
      return NextRequest(lock.display());
    };
    const unsigned long before = sent();
    call();
    return sent() - before;
  }

};

// A list written over the window manager's for the life of the object, its
// own given back then: before the test's windows go, whose going makes the
// window manager write it anew.
class ForgedList {
 public:
  ForgedList(Display* dpy, const char* name, std::vector<unsigned long> real, const std::vector<unsigned long>& items)
      : dpy_(dpy), name_(name), real_(std::move(real)) {
    write(items);
  }
  ~ForgedList() { write(real_); }

 private:
  void write(const std::vector<unsigned long>& items) {
    std::vector<long> longs(items.begin(), items.end());
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, name_, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()), static_cast<int>(longs.size()));
    XSync(dpy_, False);
  }

  Display* dpy_;
  const char* name_;
  std::vector<unsigned long> real_;
};

bool listed_in(const std::vector<unsigned long>& list, Window w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

TEST_F(ForgedClientLists, AModalDialogAboveThousandsOfNamesOfNoWindowIsFoundReadingTheWindowsThatExist) {
  TestWindow main(dpy.get(), {.title = "main", .x = 100, .y = 100});
  TestWindow dialog(dpy.get(), {.title = "dialog", .x = 150, .y = 150, .width = 200, .height = 100,
                                .state = "_NET_WM_STATE_MODAL", .transient_for = main.id()});
  std::vector<unsigned long> real;
  ASSERT_TRUE(eventually([&] {
    real = list("_NET_CLIENT_LIST_STACKING");
    const auto at = [&](Window w) { return std::find(real.begin(), real.end(), w); };
    return at(main.id()) < at(dialog.id()) && at(dialog.id()) != real.end();
  })) << "the window manager did not stack the dialog above its window";
  ASSERT_TRUE(modal_dialog_over(0, main.id(), ::getpid()).has_value());
  qv::testing::settle_window_manager(dpy.get());
  real = list("_NET_CLIENT_LIST_STACKING");

  const std::vector<unsigned long> items = forged(real, main.id());
  const ForgedList written(dpy.get(), "_NET_CLIENT_LIST_STACKING", real, items);
  std::optional<ModalDialog> found;
  const unsigned long requests = requests_for([&] { found = modal_dialog_over(0, main.id(), ::getpid()); });
  ASSERT_EQ(list("_NET_CLIENT_LIST_STACKING"), items) << "the window manager wrote its list anew meanwhile";
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, dialog.id());
  EXPECT_LT(requests, 2 * windows_that_exist() + 64) << "a request for each item of the list";
}

TEST_F(ForgedClientLists, TheClientsAndPopupsAreTheWindowsThatExistEachOnce) {
  TestWindow window(dpy.get(), {.title = "client", .x = 100, .y = 100});
  TestWindow menu(dpy.get(), {.title = "menu", .x = 300, .y = 200, .width = 120, .height = 80,
                              .window_type = "_NET_WM_WINDOW_TYPE_MENU"});
  std::vector<unsigned long> real;
  ASSERT_TRUE(eventually([&] {
    real = list("_NET_CLIENT_LIST");
    return listed_in(real, window.id()) && listed_in(real, menu.id());
  })) << "the window manager did not list the test windows";

  const ForgedList written(dpy.get(), "_NET_CLIENT_LIST", real, forged(real, window.id()));
  std::vector<ClientWindow> windows;
  std::vector<PopupWindow> popups;
  std::vector<WindowId> ids;
  const unsigned long requests = requests_for([&] {
    windows = client_windows();
    popups = popup_windows(::getpid());
    ids = listed_client_ids();
  });
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [&](const ClientWindow& c) { return c.id == window.id(); }),
            1);
  EXPECT_EQ(std::count_if(popups.begin(), popups.end(), [&](const PopupWindow& p) { return p.id == menu.id(); }),
            1);
  EXPECT_EQ(ids.size(), real.size());
  // Each window that exists is described with a few requests.
  EXPECT_LT(requests, 32 * windows_that_exist() + 64) << "a request for each item of the list";
}

// The root and an override-redirect window (a menu's, a tooltip's) are none
// of a window manager's clients, whatever another client writes into its
// list.
TEST_F(ForgedClientLists, TheRootAndAnOverrideRedirectWindowWrittenIntoTheListAreNoClients) {
  TestWindow window(dpy.get(), {.title = "client", .x = 100, .y = 100});
  TestWindow popup(dpy.get(), {.title = "popup", .x = 300, .y = 200, .width = 120, .height = 80,
                               .override_redirect = true});
  std::vector<unsigned long> real;
  ASSERT_TRUE(eventually([&] {
    real = list("_NET_CLIENT_LIST");
    return listed_in(real, window.id());
  })) << "the window manager did not list the test window";
  std::vector<unsigned long> with_others = real;
  with_others.insert(with_others.begin(), root);
  with_others.push_back(popup.id());
  const ForgedList written(dpy.get(), "_NET_CLIENT_LIST", real, with_others);

  const auto listed = [](const auto& items, Window w) {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) {
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, ClientWindow>)
        return item.id == w;
      else
        return item == w;
    });
  };
  const std::vector<ClientWindow> windows = client_windows();
  const std::vector<WindowId> ids = listed_client_ids();
  ASSERT_EQ(list("_NET_CLIENT_LIST"), with_others) << "the window manager wrote its list anew meanwhile";
  EXPECT_TRUE(listed(windows, window.id()));
  EXPECT_TRUE(listed(ids, window.id()));
  for (const Window other : {root, popup.id()}) {
    EXPECT_FALSE(listed(windows, other)) << other;
    EXPECT_FALSE(listed(ids, other)) << other;
  }
  EXPECT_EQ(ids.size(), real.size());
}

// The writes that this thread has made: each round trip to the server
// begins with one, that sends the questions queued before the answer is
// waited for.
unsigned long writes_made() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  unsigned long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return 0;
}

// The windows of the client list read together, as a lookup from the
// desktop reads them.
class ClientWindowReads : public ForgedClientLists {
 protected:
  std::unique_ptr<TestWindow> listed(const qv::testing::WindowOptions& o) {
    auto w = std::make_unique<TestWindow>(dpy.get(), o);
    EXPECT_TRUE(eventually([&] { return listed_in(list("_NET_CLIENT_LIST"), w->id()); }))
        << "the window manager did not list " << o.title;
    return w;
  }

  unsigned long writes_for_listing() {
    const unsigned long before = writes_made();
    client_windows();
    return writes_made() - before;
  }

  // The outer rectangle as X itself has it: the frame's geometry, border
  // included.
  Rect outer_of(Window w) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy.get(), qv::testing::frame_of(dpy.get(), w), &root, &x, &y, &width, &height, &border, &depth);
    return Rect{x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
  }

  void set_text(Window w, Atom property, const std::string& text) {
    XChangeProperty(dpy.get(), w, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy.get(), False);
  }
};

TEST_F(ClientWindowReads, ListingTenWindowsMoreTakesNoMoreRoundTrips) {
  auto first = listed({.title = "first", .x = 40, .y = 40, .width = 120, .height = 80});
  client_windows();  // what is asked once for the life of the process
  const unsigned long for_one = writes_for_listing();
  std::vector<std::unique_ptr<TestWindow>> more;
  for (int i = 0; i < 10; ++i) {
    more.push_back(listed({.title = "more " + std::to_string(i), .net_wm_name = i % 2 == 0, .x = 60 + 20 * i,
                           .y = 60 + 10 * i, .width = 120, .height = 80}));
  }
  ASSERT_EQ(client_windows().size(), 11u);
  const unsigned long for_eleven = writes_for_listing();
  EXPECT_GT(for_one, 0u);
  EXPECT_LE(for_eleven, for_one + 1) << "round trips in proportion to the windows listed";
}

TEST_F(ClientWindowReads, EachWindowReadsAsItIsWhateverTheOthersNeed) {
  const Atom extents = XInternAtom(dpy.get(), "_NET_FRAME_EXTENTS", False);
  struct Case {
    const char* what;
    qv::testing::WindowOptions options;
    std::string machine;  // WM_CLIENT_MACHINE, none when empty
    bool forged_sides;    // frame sides no frame could have, over the window manager's
    std::string title;
    int pid;
    // Bytes that another client wrote into a text property (name, type),
    // none when empty: a title or class reads as text whatever they are,
    // with U+FFFD for a byte that starts no UTF-8 sequence; STRING is
    // Latin-1.
    std::string property = "", type = "", bytes = "";
    std::string wm_instance = "qvtest", wm_class = "QvTest";
  };
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::vector<Case> cases{
      {"UTF-8 _NET_WM_NAME", {.title = "Prüfung 窗口 ✓", .x = 100, .y = 120}, "", false, "Prüfung 窗口 ✓",
       ::getpid()},
      {"Latin-1 WM_NAME only", {.title = "Café crème", .net_wm_name = false, .x = 200, .y = 140}, host, false,
       "Café crème", ::getpid()},
      {"another host", {.title = "remote", .x = 300, .y = 160}, "elsewhere.invalid", false, "remote", 0},
      {"sides no frame could have", {.title = "odd sides", .x = 400, .y = 180, .border_width = 2}, "", true,
       "odd sides", ::getpid()},
      {"no title, no _NET_WM_PID", {.title = "", .net_wm_name = false, .x = 500, .y = 200, .net_wm_pid = false},
       "", false, "", ::getpid()},
      {"a title of no UTF-8", {.x = 120, .y = 240}, "", false, "qv9 odd \uFFFD\uFFFD title", ::getpid(),
       "_NET_WM_NAME", "UTF8_STRING", "qv9 odd \xff\xfe title"},
      {"a title cut short", {.x = 140, .y = 260}, "", false, "cut \uFFFD\uFFFD", ::getpid(), "_NET_WM_NAME",
       "UTF8_STRING", "cut \xe2\x82"},
      {"a title of no text type", {.x = 160, .y = 280}, "", false, "raw \uFFFD\uFFFD\uFFFD", ::getpid(),
       "_NET_WM_NAME", "INTEGER", "raw \xed\xa0\x80"},
      {"a Latin-1 class", {.x = 180, .y = 300}, "", false, "qv test window", ::getpid(), "WM_CLASS", "STRING",
       std::string("caf\xe9\0Caf\xe9\0", 10), "caf\u00e9", "Caf\u00e9"},
      {"a class of no UTF-8", {.x = 200, .y = 320}, "", false, "qv test window", ::getpid(), "WM_CLASS",
       "UTF8_STRING", std::string("a\xff\0B\xfe\0", 6), "a\uFFFD", "B\uFFFD"},
  };
  std::vector<std::unique_ptr<TestWindow>> windows;
  for (const Case& c : cases) {
    windows.push_back(listed(c.options));
    if (!c.machine.empty()) set_text(windows.back()->id(), XA_WM_CLIENT_MACHINE, c.machine);
    if (!c.property.empty()) {
      XChangeProperty(dpy.get(), windows.back()->id(), XInternAtom(dpy.get(), c.property.c_str(), False),
                      XInternAtom(dpy.get(), c.type.c_str(), False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
    }
  }
  qv::testing::settle_window_manager(dpy.get());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].forged_sides) continue;
    const long sides[4] = {-1, -1, -1, -1};
    XChangeProperty(dpy.get(), windows[i]->id(), extents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(sides), 4);
  }
  XSync(dpy.get(), False);
  // A window that has gone, listed among them: the list is no longer than
  // the root's children, so no walk drops it before it is read.
  TestWindow gone(dpy.get(), {.title = "gone", .x = 600, .y = 220});
  const Window gone_id = gone.id();
  gone.destroy();
  const std::vector<unsigned long> real = list("_NET_CLIENT_LIST");
  std::vector<unsigned long> with_gone = real;
  with_gone.insert(with_gone.begin() + 1, gone_id);
  const ForgedList written(dpy.get(), "_NET_CLIENT_LIST", real, with_gone);

  const std::vector<ClientWindow> all = client_windows();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [&](const ClientWindow& c) { return c.id == gone_id; }));
  EXPECT_EQ(client_window(gone_id), std::nullopt);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const auto found = std::find_if(all.begin(), all.end(), [&](const ClientWindow& w) { return w.id == windows[i]->id(); });
    ASSERT_NE(found, all.end());
    EXPECT_EQ(found->title, c.title);
    EXPECT_EQ(found->pid, c.pid);
    EXPECT_EQ(found->wm_class, c.wm_class);
    EXPECT_EQ(found->wm_instance, c.wm_instance);
    EXPECT_EQ(window_title(windows[i]->id()), c.title);
    EXPECT_TRUE(found->mapped);
    EXPECT_EQ(found->screen, 0);
    EXPECT_EQ(found->rect, outer_of(windows[i]->id()));
    EXPECT_GT(found->rect.width, c.options.width);
    const auto alone = client_window(windows[i]->id());
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->title, found->title);
    EXPECT_EQ(alone->pid, found->pid);
    EXPECT_EQ(alone->rect, found->rect);
  }
}

}  // namespace
}  // namespace qv::desktop::x11
