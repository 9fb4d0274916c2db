// The process of a window: believed only from a window of this host.
//
// GoogleTest comes first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include "desktop/x11/window_pid.hpp"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desktop/x11/windows.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

std::string this_host() {
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// The same host under its other form: the full name for a bare one, the bare
// name for a full one.
std::string other_form(const std::string& host) {
  const auto dot = host.find('.');
  return dot == std::string::npos ? host + ".example.org" : host.substr(0, dot);
}

TEST(WindowPid, HostNames) {
  struct Case {
    const char* machine;
    const char* host;
    bool same;
  };
  const std::vector<Case> cases{
      {"vm", "vm", true},
      {"VM", "vm", true},
      {"vm.example.org", "vm", true},  // the full name EWMH asks for
      {"vm", "vm.example.org", true},
      {"vm.example.org", "vm.example.org", true},
      {"vm.example.org", "vm.other.org", false},
      {"otherhost", "vm", false},
      {"vm2", "vm", false},
      {"vmx.example.org", "vm", false},
      {"", "vm", false},
      {"vm", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names_host(c.machine, c.host), c.same) << c.machine << " / " << c.host;
}

void set_text(Display* dpy, Window w, const char* property, const std::string& value) {
  XChangeProperty(dpy, w, XInternAtom(dpy, property, False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void set_pid(Display* dpy, Window w, long pid) {
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

// A window made by this test names a process (_NET_WM_PID) that is not
// the one the server knows for its connection (this test's): the server's
// counts, as it would over a sandboxed program's own namespace id, and
// neither counts for a window that names another host.
TEST(WindowPid, TheServersProcessCountsOnThisHostOnly) {
  qv::testing::ChildProcess sleeper("/usr/bin/sleep", {"sleep", "60"});
  auto dpy = qv::testing::open_test_display();
  struct Case {
    const char* what;
    std::string machine;  // none set when empty
    bool declares_pid;
    int expected;
  };
  const std::vector<Case> cases{
      {"this host, another process named", this_host(), true, ::getpid()},
      {"this host by its other name", other_form(this_host()), true, ::getpid()},
      {"this host, no process named", this_host(), false, ::getpid()},
      {"no host named: what the server knows", "", true, ::getpid()},
      {"another host naming a process here", "otherhost", true, 0},
      {"another host through a relay here", "otherhost", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qv::testing::TestWindow w(dpy.get(), {.title = c.what, .net_wm_pid = false});
    if (!c.machine.empty()) set_text(dpy.get(), w.id(), "WM_CLIENT_MACHINE", c.machine);
    if (c.declares_pid) set_pid(dpy.get(), w.id(), sleeper.pid());
    XSync(dpy.get(), False);
    const auto found = client_window(w.id());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, c.expected);
  }
}

}  // namespace
}  // namespace qv::desktop::x11
