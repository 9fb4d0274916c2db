#include "desktop/clipboard/owner.hpp"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/unique_fd.hpp"
#include "desktop/clipboard/connection.hpp"

namespace qv::desktop::clipboard {
namespace {

// Content above this goes out in INCR pieces of this size (less when the
// server takes smaller requests).
constexpr std::size_t kPiece = 256 * 1024;
// A requestor that takes no piece for this long has given up.
constexpr double kStalledSeconds = 10.0;
constexpr auto kTakeWait = std::chrono::seconds(5);

// Server times are 32-bit milliseconds that wrap after about 49 days.
bool earlier(Time a, Time b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) < 0;
}

struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const std::string> data;
  std::size_t sent = 0;
  core::Deadline stall{kStalledSeconds};
};

struct Job {
  std::vector<Offer> offers;
  bool finished = false;
  bool taken = false;
};

class Owner {
 public:
  static Owner& instance() {
    // Never destroyed: its thread serves until the process ends, and must
    // not find its connection closed under it during exit. A child forked
    // without exec has a copy without the thread (and with its connection
    // closed, display.hpp): it leaves it unused and makes an owner of its own.
    static std::atomic<Owner*> current{nullptr};
    Owner* owner = current.load();
    while (owner == nullptr || owner->pid_ != ::getpid()) {
      auto fresh = std::unique_ptr<Owner>(new Owner());
      if (current.compare_exchange_strong(owner, fresh.get())) return *fresh.release();
    }
    return *owner;
  }

  bool take(std::vector<Offer> offers) {
    std::unique_lock lock(mutex_);
    start_locked();
    auto job = std::make_shared<Job>();
    job->offers = std::move(offers);
    jobs_.push_back(job);
    wake();
    done_.wait_for(lock, kTakeWait, [&] { return job->finished; });
    return job->taken;
  }

  Window window() const { return window_.load(); }

 private:
  Owner() = default;

  void start_locked() {
    if (conn_) return;
    core::UniqueFd wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_fd) throw core::SystemError(errno, "cannot make the clipboard's wake-up event");
    auto conn = std::make_unique<Connection>();
    Display* d = conn->get();
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    targets_ = XInternAtom(d, "TARGETS", False);
    timestamp_ = XInternAtom(d, "TIMESTAMP", False);
    incr_ = XInternAtom(d, "INCR", False);
    stamp_ = XInternAtom(d, "QV_CLIPBOARD_TIME", False);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const long max_request = XExtendedMaxRequestSize(d) ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    piece_ = std::min<std::size_t>(kPiece, static_cast<std::size_t>(max_request) * 4 - 1024);
    XFlush(d);
    conn_ = std::move(conn);
    dpy_ = d;
    wake_ = std::move(wake_fd);
    window_.store(w);
    std::thread([this] { serve(); }).detach();
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
  }

  // Everything below runs on the serving thread, the only user of dpy_.

  void serve() {
    const int x_fd = ConnectionNumber(dpy_);
    for (;;) {
      run_jobs();
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
      }
      transfers_.remove_if([](const Transfer& t) { return t.stall.expired(); });
      pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      ::poll(fds, 2, 1000);
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
      }
    }
  }

  void run_jobs() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        job = jobs_.front();
        jobs_.pop_front();
      }
      // ICCCM wants a real time stamp for the ownership, not CurrentTime:
      // the server tells it in the event of an empty change to our window.
      XChangeProperty(dpy_, window(), stamp_, XA_STRING, 8, PropModeAppend, nullptr, 0);
      XEvent ev;
      XIfEvent(dpy_, &ev, &Owner::is_stamp, reinterpret_cast<XPointer>(this));
      const Time time = ev.xproperty.time;
      XSetSelectionOwner(dpy_, clipboard_, window(), time);
      const bool taken = XGetSelectionOwner(dpy_, clipboard_) == window();
      if (taken) {
        offers_ = std::move(job->offers);
        since_ = time;
      }
      std::lock_guard lock(mutex_);
      job->finished = true;
      job->taken = taken;
      done_.notify_all();
    }
  }

  static Bool is_stamp(Display*, XEvent* ev, XPointer self) {
    const auto* owner = reinterpret_cast<const Owner*>(self);
    return ev->type == PropertyNotify && ev->xproperty.window == owner->window() &&
           ev->xproperty.atom == owner->stamp_;
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case SelectionRequest:
        answer(ev.xselectionrequest);
        break;
      case SelectionClear:
        // Another program took the clipboard: what we kept is of no use.
        // (Asked again, since a take of ours may have followed already.)
        if (ev.xselectionclear.selection == clipboard_ && XGetSelectionOwner(dpy_, clipboard_) != window())
          offers_.clear();
        break;
      case PropertyNotify:
        if (ev.xproperty.state == PropertyDelete) next_piece(ev.xproperty.window, ev.xproperty.atom);
        break;
      default:
        break;
    }
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // Obsolete requestors name no property: the target's name serves.
    const Atom property = req.property == None ? req.target : req.property;
    const bool ours = req.selection == clipboard_ && req.owner == window() && !offers_.empty() &&
                      (req.time == CurrentTime || !earlier(req.time, since_));
    if (ours && req.target == targets_) {
      std::vector<Atom> offered = {targets_, timestamp_};
      for (const auto& offer : offers_) offered.push_back(XInternAtom(dpy_, offer.target.c_str(), False));
      XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      reply.property = property;
    } else if (ours && req.target == timestamp_) {
      long time = static_cast<long>(since_);
      XChangeProperty(dpy_, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&time), 1);
      reply.property = property;
    } else if (ours) {
      for (const auto& offer : offers_) {
        if (XInternAtom(dpy_, offer.target.c_str(), False) != req.target) continue;
        send(req.requestor, property, XInternAtom(dpy_, offer.type.c_str(), False), offer.data);
        reply.property = property;
        break;
      }
    }
    XSendEvent(dpy_, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
  }

  void send(Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& data) {
    if (data->size() <= piece_) {
      XChangeProperty(dpy_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
      return;
    }
    // INCR: the size announced first; each piece follows once the requestor
    // has deleted the one before, and an empty piece ends the transfer.
    transfers_.remove_if([&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    XSelectInput(dpy_, requestor, PropertyChangeMask);
    long size = static_cast<long>(data->size());
    XChangeProperty(dpy_, requestor, property, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size),
                    1);
    transfers_.push_back(Transfer{requestor, property, type, data});
  }

  void next_piece(Window requestor, Atom property) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == requestor && t.property == property;
    });
    if (it == transfers_.end()) return;
    const std::size_t size = std::min(piece_, it->data->size() - it->sent);
    XChangeProperty(dpy_, requestor, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data->data() + it->sent), static_cast<int>(size));
    it->sent += size;
    it->stall = core::Deadline(kStalledSeconds);
    if (size == 0) {
      transfers_.erase(it);
      const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return t.requestor == requestor; });
      if (!more) XSelectInput(dpy_, requestor, NoEventMask);
    }
    XFlush(dpy_);
  }

  const pid_t pid_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::unique_ptr<Connection> conn_;
  Display* dpy_ = nullptr;
  core::UniqueFd wake_;
  std::atomic<Window> window_{None};
  Atom clipboard_ = None, targets_ = None, timestamp_ = None, incr_ = None, stamp_ = None;
  std::size_t piece_ = kPiece;
  // Serving thread only:
  std::vector<Offer> offers_;
  Time since_ = CurrentTime;
  std::list<Transfer> transfers_;
};

}  // namespace

bool take_clipboard(std::vector<Offer> offers) { return Owner::instance().take(std::move(offers)); }

Window owner_window() { return Owner::instance().window(); }

}  // namespace qv::desktop::clipboard
