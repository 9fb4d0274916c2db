#include "desktop/x11/display.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/fork_renewed.hpp"

namespace qv::desktop::x11 {
namespace {

// Xlib must be made thread-aware before any other Xlib call in the process;
// running it while the library is loaded puts it ahead of a Tk interpreter
// that opens its own display later. (libX11 1.8 does it by itself, older
// ones do not.)
const bool threads_ready = XInitThreads() != 0;

// Everything below is guarded by the display mutex, except what the error
// handlers and a forked child read: the handlers run inside whatever Xlib
// call met the error, on any thread and for any display, so they only touch
// atomics.
std::recursive_timed_mutex& display_mutex() {
  static auto* m = new core::ForkRenewed<std::recursive_timed_mutex>();
  return m->get();
}

// The shared connection and its atoms; a forked child leaves its copy
// behind, unused, and makes its own.
struct SharedConnection {
  Display* dpy = nullptr;
  std::unordered_map<std::string, Atom> atoms;
};
SharedConnection* shared = nullptr;

// The sockets of the PrivateDisplays open, as fd + 1 (0: a free slot); a
// forked child closes them. Lock-free: taken and freed on any thread.
std::array<std::atomic<int>, 64> private_sockets{};

std::atomic<Display*> our_display{nullptr};
std::atomic<XErrorHandler> previous_handler{nullptr};
std::atomic<int> error_count{0};
// The request that the last of them answered (its full serial number).
std::atomic<unsigned long> last_error_serial{0};
std::atomic<bool> connection_lost{false};

int on_x_error(Display* dpy, XErrorEvent* ev) {
  if (dpy == our_display.load()) {
    // The error belongs to one of our requests; ErrorTrap reports it to the
    // caller. Errors outside a trap are of requests whose callers already
    // treat failure as "not there".
    last_error_serial.store(ev->serial);
    error_count.fetch_add(1);
    return 0;
  }
  // Another connection in the process (Tk's): its owner decides. When Tk
  // installs its handler after ours, it chains to us in the same way.
  XErrorHandler prev = previous_handler.load();
  return prev ? prev(dpy, ev) : 0;
}

// Xlib cannot revive a connection after an I/O error. By default its global
// I/O error handler prints and exits; what it allows instead is a global
// handler that returns, followed by a per-display exit handler that returns
// too. Ours do so for our connection only: Xlib then marks it dead, every
// later request on it fails at once, and the next DisplayLock raises. Any
// other connection's loss goes to the handler installed before ours, so it
// ends exactly as it would have without us.
std::atomic<XIOErrorHandler> previous_io_handler{nullptr};

int on_io_error(Display* dpy) {
  if (dpy == our_display.load()) {
    connection_lost.store(true);
    return 0;
  }
  XIOErrorHandler prev = previous_io_handler.load();
  return prev ? prev(dpy) : 0;
}

void on_connection_lost(Display*, void*) { connection_lost.store(true); }

Display* open_shared_display() {
  if (shared) return shared->dpy;
  (void)threads_ready;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) throw core::Error("cannot open display");
  XSetIOErrorExitHandler(dpy, on_connection_lost, nullptr);
  our_display.store(dpy);
  XErrorHandler prev = XSetErrorHandler(on_x_error);
  previous_handler.store(prev == on_x_error ? nullptr : prev);
  XIOErrorHandler prev_io = XSetIOErrorHandler(on_io_error);
  previous_io_handler.store(prev_io == on_io_error ? nullptr : prev_io);
  shared = new SharedConnection{dpy, {}};
  return dpy;
}

// Closing the child's copy of a socket leaves the parent's open: the server
// sees the connection end only when the parent's ends too. Nothing is sent
// (Xlib would wait for replies that the parent reads), and nothing is freed
// that another thread of the parent may have been changing.
void after_fork_in_child() {
  if (shared) ::close(ConnectionNumber(shared->dpy));
  shared = nullptr;
  our_display.store(nullptr);
  connection_lost.store(false);
  for (auto& slot : private_sockets) {
    if (const int fd = slot.exchange(0); fd > 0) ::close(fd - 1);
  }
}

[[maybe_unused]] const int fork_handler = ::pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

DisplayLock::DisplayLock() : lock_(display_mutex()), dpy_(nullptr) { connect(); }

DisplayLock::DisplayLock(double patience_s) : lock_(display_mutex(), std::defer_lock), dpy_(nullptr) {
  if (!lock_.try_lock_for(std::chrono::duration<double>(patience_s))) {
    throw core::Error("the X display connection is held by another thread");
  }
  connect();
}

DisplayLock::DisplayLock(std::try_to_lock_t) : lock_(display_mutex(), std::try_to_lock), dpy_(nullptr) {
  if (lock_.owns_lock()) connect();
}

void DisplayLock::connect() {
  if (connection_lost.load()) throw core::Error("lost the connection to the X display");
  dpy_ = open_shared_display();
}

DisplayLock::~DisplayLock() = default;

Window DisplayLock::root() const { return DefaultRootWindow(dpy_); }

// Requests sent before the trap but not yet answered may still fail: their
// errors come in before those of the trap's requests, and tell themselves
// apart by their serial numbers, so nothing is waited for.
ErrorTrap::ErrorTrap(Display* dpy)
    : dpy_(dpy), previous_count_(error_count.load()), first_serial_(NextRequest(dpy)) {}

ErrorTrap::~ErrorTrap() = default;

bool ErrorTrap::failed() {
  XSync(dpy_, False);
  return failed_before_reply();
}

bool ErrorTrap::failed_before_reply() const {
  // Errors come in the order of their requests: the last one is the trap's
  // where any is.
  return connection_lost.load() ||
         (error_count.load() != previous_count_ && last_error_serial.load() >= first_serial_);
}

Atom atom(Display* dpy, const char* name) {
  std::lock_guard lock(display_mutex());
  if (!shared || dpy != shared->dpy) return XInternAtom(dpy, name, False);
  auto it = shared->atoms.find(name);
  if (it != shared->atoms.end()) return it->second;
  Atom a = XInternAtom(dpy, name, False);
  if (a != None) shared->atoms.emplace(name, a);
  return a;
}

PrivateDisplay::PrivateDisplay() : dpy_(XOpenDisplay(nullptr)), pid_(::getpid()) {
  if (!dpy_) return;
  for (auto& slot : private_sockets) {
    int free = 0;
    if (slot.compare_exchange_strong(free, ConnectionNumber(dpy_) + 1)) break;
  }
}

PrivateDisplay::~PrivateDisplay() {
  if (!dpy_) return;
  // A copy made by a fork: the child has closed its socket already.
  if (pid_ != ::getpid()) return;
  for (auto& slot : private_sockets) {
    int mine = ConnectionNumber(dpy_) + 1;
    if (slot.compare_exchange_strong(mine, 0)) break;
  }
  XCloseDisplay(dpy_);
}

std::string display_of(std::string_view name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  std::string_view host = name.substr(0, colon);
  std::string_view number = name.substr(colon + 1);
  if (const size_t dot = number.find('.'); dot != std::string_view::npos) number = number.substr(0, dot);
  if (host == "unix") host = {};
  return std::string(host) + ":" + std::string(number);
}

}  // namespace qv::desktop::x11
