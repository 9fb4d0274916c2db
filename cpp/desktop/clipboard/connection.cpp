#include "desktop/clipboard/connection.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "core/errors.hpp"

namespace qv::desktop::clipboard {
namespace {

// The handler runs inside whatever Xlib call met the error, on any thread:
// it reads atomics only. Slots are taken and freed under the mutex.
constexpr std::size_t kSlots = 32;
std::array<std::atomic<Display*>, kSlots> quiet{};
std::atomic<XErrorHandler> previous_handler{nullptr};
std::mutex slots_mutex;

int quiet_errors(Display* d, XErrorEvent* e) {
  for (const auto& slot : quiet)
    if (slot.load() == d) return 0;
  XErrorHandler previous = previous_handler.load();
  return previous ? previous(d, e) : 0;
}

}  // namespace

Connection::Connection()
    : own_(std::make_unique<x11::PrivateDisplay>()), dpy_(own_->get()) {
  if (!dpy_) throw core::Error("cannot open display");
  std::lock_guard lock(slots_mutex);
  for (auto& slot : quiet) {
    Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, dpy_)) break;
  }
  // Installed once; Tk, when it comes later, chains to it in the same way.
  static const bool installed = [] {
    XErrorHandler previous = XSetErrorHandler(quiet_errors);
    previous_handler.store(previous == quiet_errors ? nullptr : previous);
    return true;
  }();
  (void)installed;
}

Connection::~Connection() {
  // Closing settles requests still in flight, whose errors stay quiet too.
  own_.reset();
  std::lock_guard lock(slots_mutex);
  for (auto& slot : quiet) {
    Display* mine = dpy_;
    if (slot.compare_exchange_strong(mine, nullptr)) break;
  }
}

}  // namespace qv::desktop::clipboard
