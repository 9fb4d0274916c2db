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
  TestWindow dialog(dpy.get(), {.title = "dialog", .x = 150, .y = 150, .width = 200, .height = 100});
  XSetTransientForHint(dpy.get(), dialog.id(), main.id());
  const Atom modal = XInternAtom(dpy.get(), "_NET_WM_STATE_MODAL", False);
  XChangeProperty(dpy.get(), dialog.id(), XInternAtom(dpy.get(), "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&modal), 1);
  XSync(dpy.get(), False);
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

}  // namespace
}  // namespace qv::desktop::x11
