#include "input/keys/own_key_events.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/fork_renewed.hpp"

namespace qv::input {

namespace {

// The records that live, in any thread. A child forked while another
// thread noted an event gets the lock anew.
struct Records {
  core::ForkRenewed<std::mutex> lock;
  std::vector<OwnKeyEvents*> live;
};

Records& records() {
  // Never destroyed: a record may end after static destruction began.
  static auto* r = new Records();
  return *r;
}

}  // namespace

OwnKeyEvents::OwnKeyEvents() {
  Records& r = records();
  const std::lock_guard<std::mutex> hold(r.lock.get());
  r.live.push_back(this);
}

OwnKeyEvents::~OwnKeyEvents() {
  Records& r = records();
  const std::lock_guard<std::mutex> hold(r.lock.get());
  std::erase(r.live, this);
}

std::vector<RawKeyWatch::Event> OwnKeyEvents::sent() const {
  Records& r = records();
  const std::lock_guard<std::mutex> hold(r.lock.get());
  return sent_;
}

void OwnKeyEvents::note(const RawKeyWatch::Event& event) {
  Records& r = records();
  const std::lock_guard<std::mutex> hold(r.lock.get());
  for (OwnKeyEvents* record : r.live) record->sent_.push_back(event);
}

namespace {

// Of one key's `seen` events (true: a press), which are the person's: the
// process sent `sent` of them, in that order, and the person's own go
// press, release, press ..., from the key held (`down`) or not at the
// start; none where the events cannot be split so.
std::optional<std::vector<bool>> persons_part(const std::vector<bool>& seen, const std::vector<bool>& sent,
                                              bool down) {
  const size_t n = seen.size(), m = sent.size();
  // Past this the split is not looked for (a person who held a key for
  // thousands of keystrokes).
  constexpr size_t kMostStates = size_t{1} << 22;
  if (m > n || (n + 1) * (m + 1) > kMostStates) return std::nullopt;
  // How each state was reached: after i events, j of them the process's,
  // with the person's key down or not.
  enum : std::uint8_t { kNone, kSent, kPersons, kStart };
  std::vector<std::uint8_t> how((n + 1) * (m + 1) * 2, kNone);
  auto at = [&](size_t i, size_t j, bool held) -> std::uint8_t& {
    return how[(i * (m + 1) + j) * 2 + (held ? 1 : 0)];
  };
  at(0, 0, down) = kStart;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j <= std::min(i, m); ++j) {
      for (bool held : {false, true}) {
        if (at(i, j, held) == kNone) continue;
        if (j < m && sent[j] == seen[i] && at(i + 1, j + 1, held) == kNone) at(i + 1, j + 1, held) = kSent;
        if (seen[i] != held && at(i + 1, j, !held) == kNone) at(i + 1, j, !held) = kPersons;
      }
    }
  }
  bool held = at(n, m, false) == kNone;
  if (at(n, m, held) == kNone) return std::nullopt;
  std::vector<bool> persons(n);
  for (size_t i = n, j = m; i > 0; --i) {
    if (at(i, j, held) == kSent) {
      --j;
    } else {
      persons[i - 1] = true;
      held = !held;
    }
  }
  return persons;
}

}  // namespace

std::vector<RawKeyWatch::Event> others_events(const std::vector<RawKeyWatch::Event>& seen,
                                              const std::vector<RawKeyWatch::Event>& sent) {
  using Key = std::pair<int, unsigned>;
  std::map<Key, std::vector<bool>> sent_of, seen_of;
  for (const RawKeyWatch::Event& e : sent) sent_of[{e.device_id, e.keycode}].push_back(e.down);
  for (const RawKeyWatch::Event& e : seen) seen_of[{e.device_id, e.keycode}].push_back(e.down);
  // Whether each of a key's events, in turn, is the person's.
  std::map<Key, std::vector<bool>> persons;
  for (const auto& [key, events] : sent_of) {
    const std::vector<bool>& all = seen_of[key];
    std::optional<std::vector<bool>> split = persons_part(all, events, false);
    if (!split) split = persons_part(all, events, true);
    if (!split) {
      // Not as the process sent them (another program's too): each sent
      // event takes the first like one after the last it took.
      split = std::vector<bool>(all.size(), true);
      for (size_t i = 0, j = 0; i < all.size() && j < events.size(); ++i) {
        if (all[i] == events[j]) {
          (*split)[i] = false;
          ++j;
        }
      }
    }
    persons[key] = std::move(*split);
  }
  std::map<Key, size_t> next;
  std::vector<RawKeyWatch::Event> others;
  for (const RawKeyWatch::Event& e : seen) {
    const Key key{e.device_id, e.keycode};
    const auto it = persons.find(key);
    if (it == persons.end() || it->second[next[key]++]) others.push_back(e);
  }
  return others;
}

}  // namespace qv::input
