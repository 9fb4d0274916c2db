#pragma once
// The application that reads the keys being sent, and a way to know that it
// has read them: a _NET_WM_PING round trip through its event queue. An
// application answers a ping when it takes the ping off its queue, after
// every event sent before it, and toolkits look up the keysym of a key
// event no later than that; so once it answers, a keycode lent for those
// events can be given another keysym safely.
//
// An application can read its keys late: a screen reader's synchronous key
// listener holds every key event until it has looked at it, and a program
// busy with a long line lags by seconds. So while a call may have to wait
// (it has lent keycodes, or switched an input method) the window is pinged
// after every few keys as well, and the wait for an answer lasts as long as
// the window answers these pings, however long that is: it ends only once
// no ping has been answered for kSilenceSeconds (a program that hangs, or
// is stopped). Some windows
// list the protocol and never answer (some Qt programs): whether a window
// answers at all is judged by a probe, a ping sent as the reader is made,
// before any key of its call, which waits behind no key of ours but those
// of earlier calls that the process counts. A window judged silent is
// probed by every later reader, and waited for once an answer has come.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/rect.hpp"

namespace qv::input {

class KeyReader {
 public:
  // The top-level window of the keyboard focus.
  static KeyReader focused();
  // `w` or the nearest ancestor of it that takes pings.
  static KeyReader of_window(desktop::WindowId w);

  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;
  // Notes the keys sent meanwhile that the window is not known to have read:
  // the next reader of the window waits for them too.
  ~KeyReader();

  // The window that answers pings; 0 when there is none.
  desktop::WindowId window() const { return window_; }
  // One key sent to the window other than through XTest (message mode);
  // XTest's presses are counted by themselves.
  void sent() {
    ++sent_;
    keys_went_out();
  }
  // From now on the call may wait for the window to read its keys: it is
  // pinged after every few keys (keys_went_out), so that the wait sees a
  // slow reader's answers come. Takes the display lock itself.
  void watch();
  // After each keystroke (or key sent): a ping when the window is watched
  // and kKeysPerPing keys went out since the last one.
  void keys_went_out();

  enum class Reading {
    Read,       // it answered a ping sent now: it has read every key before
    NoAnswers,  // no window takes pings, it is gone, or it answers none
    Late,       // it answers pings, and left this one unanswered in time
  };
  // Pings the window and waits for the answer for as long as the window
  // answers pings: Late once none has been answered for kSilenceSeconds.
  // `check` runs while it waits (Ctrl-C). Where that time was spent already
  // on the same keys (found Late, nothing sent since), only an answer come
  // meanwhile counts: the keys' time is not given twice.
  Reading read_all(const core::InterruptCheck& check = {});
  // The same, waiting `timeout_s` at most.
  Reading read_within(double timeout_s, const core::InterruptCheck& check = {});
  // read_all, except that a window that answers no pings is given until
  // `settled` (a moment after its last key) instead: false only when it
  // answers pings and has not read its keys (Late).
  bool read_or_settled(std::chrono::steady_clock::time_point settled, const core::InterruptCheck& check = {});
  // The same, for a call that unwinds (an error, Ctrl-C, a signal): it only
  // looks whether the keys are read by now, kGlanceSeconds at most (and a
  // probe not yet answered, up to a second), and waits for no answer
  // longer.
  bool read_by_now_or_settled(std::chrono::steady_clock::time_point settled);
  // After read_all found it Late: the error of the call, saying what is
  // kept for the program (`kept`, a clause) until it has read its keys.
  [[noreturn]] void not_read(const std::string& kept) const;

  // For what a call kept for a window that had not read its keys: whether
  // it has by now (it answers a ping at once), or never will (it answers
  // none, or has gone).
  static bool read_by_now(desktop::WindowId w);

  // How long a window that has answered pings may leave every ping
  // unanswered before its keys count as not read.
  static constexpr double kSilenceSeconds = 10.0;
  // How many keys go out between two pings of a watched window: a reader
  // that takes kSilenceSeconds / kKeysPerPing a key is still heard from.
  static constexpr double kKeysPerPing = 8;
  // How long a window that answers pings takes at most per key of an ended
  // call, as its next call counts them (a probe waits for them).
  static constexpr double kPerKeySeconds = 0.5;
  // How long an unwinding call looks for the answer.
  static constexpr double kGlanceSeconds = 0.5;

 private:
  using Clock = std::chrono::steady_clock;
  explicit KeyReader(desktop::WindowId w);
  bool open();
  // A ping sent now; 0 when it could not be (the window is gone).
  long send_ping();
  // Reads the answers that have come, waiting until `until` for one to a
  // ping stamped `since` or later; true once it came. With `while_heard`,
  // the wait goes on past `until` for as long as answers keep coming
  // (silent_until).
  bool answered(long since, Clock::time_point until, const core::InterruptCheck& check,
                bool while_heard = false);
  // When the window will have answered no ping for kSilenceSeconds.
  Clock::time_point silent_until() const;
  enum class Probe { Answers, Silent, Undecided };
  // Whether the window answers pings at all, as its probe tells, waiting no
  // longer than `cap` for it (Undecided then).
  Probe probe(const core::InterruptCheck& check, Clock::time_point cap = Clock::time_point::max());
  // A ping and its answer, waited for until `until` (with `while_heard`,
  // for as long as answers come), after the probe's, waited for until
  // `probe_until` at most.
  Reading ping_and_wait(Clock::time_point until, const core::InterruptCheck& check, bool while_heard,
                        Clock::time_point probe_until);
  // Where this reader found the same keys Late before: whether an answer
  // has come since; none otherwise.
  std::optional<Reading> late_again(const core::InterruptCheck& check);
  // Keys sent to the window that the reader knows of: those of earlier calls
  // not known to be read, then this call's.
  double keys_sent() const;
  bool window_exists() const;

  struct Connection;
  desktop::WindowId window_ = 0;
  std::uint64_t key_ = 0;  // the window and its process, as the process's record knows it
  std::unique_ptr<Connection> conn_;
  long stamp_ = 0;
  long probe_ = 0;  // the probe's stamp; 0 until sent
  Clock::time_point probe_at_{};
  double carried_ = 0;  // earlier calls' keys that may not be read yet
  std::uint64_t presses_at_start_ = 0;
  std::uint64_t sent_ = 0;
  // Per ping sent: its stamp, keys_sent() then, and when it went out. The
  // answer to one shows that many keys read.
  struct Ping {
    long stamp = 0;
    double keys = 0;
    Clock::time_point at{};
  };
  std::vector<Ping> pings_;
  double read_ = 0;  // keys known to be read
  long answered_ = 0;          // the latest ping answered
  Clock::time_point heard_{};  // when an answer last came
  bool watched_ = false;
  // The ping last left unanswered in time, and keys_sent() then.
  long late_ping_ = 0;
  double late_at_ = 0;
};

}  // namespace qv::input
