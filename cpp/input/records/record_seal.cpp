#include "input/records/record_seal.hpp"

#include <X11/Xatom.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/records_key.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/records/record_generation.hpp"

namespace qv::input {

namespace {

using Digest = std::array<std::uint8_t, 32>;

// Other keys' segments kept in a record: far more than the keys that ever
// type on one display.
constexpr size_t kMostOtherSegments = 16;

struct HmacUnref {
  void operator()(GHmac* h) const { g_hmac_unref(h); }
};

// The record's name comes first, ended by a 0 that no name holds, so that a
// seal never fits another record's content.
class Sealer {
 public:
  explicit Sealer(std::string_view record) {
    const core::RecordsKey& key = core::records_key();
    hmac_.reset(g_hmac_new(G_CHECKSUM_SHA256, key.data(), key.size()));
    add(record);
    const std::uint8_t end = 0;
    g_hmac_update(hmac_.get(), &end, 1);
  }
  void add(std::string_view bytes) {
    g_hmac_update(hmac_.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  }
  void add_item(unsigned long item) {
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(item), static_cast<std::uint8_t>(item >> 8),
                                static_cast<std::uint8_t>(item >> 16), static_cast<std::uint8_t>(item >> 24)};
    g_hmac_update(hmac_.get(), le, sizeof le);
  }
  Digest digest() {
    Digest d{};
    gsize length = d.size();
    g_hmac_get_digest(hmac_.get(), d.data(), &length);
    return d;
  }
  // The first `n` 32-bit items of the digest.
  template <size_t n>
  std::array<unsigned long, n> items() {
    const Digest d = digest();
    std::array<unsigned long, n> out{};
    for (size_t i = 0; i < n; ++i) {
      out[i] = static_cast<unsigned long>(d[4 * i]) | static_cast<unsigned long>(d[4 * i + 1]) << 8 |
               static_cast<unsigned long>(d[4 * i + 2]) << 16 | static_cast<unsigned long>(d[4 * i + 3]) << 24;
    }
    return out;
  }

 private:
  std::unique_ptr<GHmac, HmacUnref> hmac_;
};

// The key's id: a digest of it under a name that no record has.
const std::array<unsigned long, 2>& key_id() {
  static const std::array<unsigned long, 2> id = Sealer("key id").items<2>();
  return id;
}

// Whether items [at, at + count) end with the seal of those before it. Xlib
// hands 32-bit items over as longs, widened with their sign.
bool sealed(std::string_view record, const std::vector<unsigned long>& items, size_t at, size_t count) {
  const size_t content = count - kSealItems;
  Sealer sealer(record);
  for (size_t i = 0; i < content; ++i) sealer.add_item(items[at + i]);
  const auto seal = sealer.items<kSealItems>();
  // Compared whole, whatever differs first: the time taken tells nothing.
  unsigned long differs = 0;
  for (size_t i = 0; i < kSealItems; ++i) differs |= (items[at + content + i] ^ seal[i]) & 0xFFFFFFFFu;
  return differs == 0;
}

}  // namespace

std::vector<long> sealed_segment(std::string_view record, std::uint32_t generation,
                                 const std::vector<long>& content) {
  std::vector<long> items{static_cast<long>(key_id()[0]), static_cast<long>(key_id()[1]),
                          static_cast<long>(generation), static_cast<long>(content.size())};
  items.insert(items.end(), content.begin(), content.end());
  Sealer sealer(record);
  for (long item : items) sealer.add_item(static_cast<unsigned long>(item));
  for (unsigned long s : sealer.items<kSealItems>()) items.push_back(static_cast<long>(s));
  return items;
}

Segments split_segments(std::string_view record, const std::vector<unsigned long>& items, size_t most_content) {
  Segments out;
  size_t at = 0;
  while (at < items.size()) {
    const size_t left = items.size() - at;
    const unsigned long length = left >= kSegmentItems ? items[at + 3] & 0xFFFFFFFFu : 0;
    if (left < kSegmentItems || length > most_content || length > left - kSegmentItems) {
      out.strays = true;
      break;
    }
    const size_t count = kSegmentItems + length;
    Segment s;
    s.own = (items[at] & 0xFFFFFFFFu) == key_id()[0] && (items[at + 1] & 0xFFFFFFFFu) == key_id()[1];
    if (s.own && !sealed(record, items, at, count)) {
      // This key's id on what no process of it sealed.
      out.strays = true;
      at += count;
      continue;
    }
    s.generation = static_cast<std::uint32_t>(items[at + 2] & 0xFFFFFFFFu);
    s.content.assign(items.begin() + static_cast<long>(at + kSegmentHeadItems),
                     items.begin() + static_cast<long>(at + kSegmentHeadItems + length));
    if (!s.own) s.whole.assign(items.begin() + static_cast<long>(at), items.begin() + static_cast<long>(at + count));
    out.list.push_back(std::move(s));
    at += count;
  }
  return out;
}

KeyRecord read_key_record(Display* dpy, const char* record, size_t most_content) {
  const size_t most_items = (1 + kMostOtherSegments) * (kSegmentItems + most_content);
  const auto read = desktop::x11::record_items(dpy, desktop::x11::records_root(dpy), desktop::x11::atom(dpy, record),
                                               XA_CARDINAL, static_cast<long>(most_items));
  KeyRecord r;
  if (!read) return r;
  if (!read->exact) {
    r.strays = true;
    return r;
  }
  r.generation = last_generation(dpy, record);
  Segments segments = split_segments(record, read->items, most_content);
  r.strays = segments.strays;
  for (Segment& s : segments.list) {
    if (!s.own) {
      if (r.others.size() == kMostOtherSegments) {
        r.strays = true;
        continue;
      }
      r.others.push_back(std::move(s.content));
      r.others_whole.insert(r.others_whole.end(), s.whole.begin(), s.whole.end());
      continue;
    }
    // A copy of one that was replaced since, or a second one: none that
    // this key's processes keep.
    if (s.generation < r.generation || r.own) {
      r.strays = true;
      continue;
    }
    r.generation = s.generation;
    r.own = std::move(s.content);
  }
  return r;
}

void write_key_record(Display* dpy, const char* record, const std::optional<std::vector<long>>& own,
                      const KeyRecord& read) {
  const Window root = desktop::x11::records_root(dpy);
  const Atom name = desktop::x11::atom(dpy, record);
  const std::uint32_t generation = std::max(read.generation, last_generation(dpy, record)) + 1;
  std::vector<long> items;
  if (own) items = sealed_segment(record, generation, *own);
  items.insert(items.end(), read.others_whole.begin(), read.others_whole.end());
  if (items.empty()) {
    XDeleteProperty(dpy, root, name);
  } else {
    XChangeProperty(dpy, root, name, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  // Noted once the server has it: a process killed before leaves the
  // generation before, which this one is not older than.
  XSync(dpy, False);
  note_generation(dpy, record, generation);
}

}  // namespace qv::input
