/*
 * Computes a keyed digest over a record's name and content, and uses it to guard item records kept
 * on the default root window. Each seal comes from a fresh Sealer, fed the name, then the content,
 * then read once. Writing appends the seal and replaces the property; reading recomputes it from
 * the content and hands items out only when the two agree. Text gets its seal back as hex digits
 * instead.
 */
#include "input/record_seal.hpp"

#include <X11/Xatom.h>
#include <glib.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/records_key.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::input {

namespace {

using Digest = std::array<std::uint8_t, 32>;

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
  // Feeds the low 32 bits, lowest byte first, so the digest depends neither on the machine's byte
  // order nor on the width of long: 0x01020304 goes in as 04 03 02 01.
  void add_item(unsigned long item) {
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(item), static_cast<std::uint8_t>(item >> 8),
                                static_cast<std::uint8_t>(item >> 16), static_cast<std::uint8_t>(item >> 24)};
    g_hmac_update(hmac_.get(), le, sizeof le);
  }
  Digest digest() {
    Digest d{};
    gsize length = d.size();
    // Reading the digest closes the GHmac, so nothing can be added afterwards and a Sealer yields
    // one seal.
    g_hmac_get_digest(hmac_.get(), d.data(), &length);
    return d;
  }
  // The first 128 bits, as 32-bit items.
  std::array<unsigned long, kSealItems> items() {
    const Digest d = digest();
    std::array<unsigned long, kSealItems> out{};
    for (size_t i = 0; i < kSealItems; ++i) {
      out[i] = static_cast<unsigned long>(d[4 * i]) | static_cast<unsigned long>(d[4 * i + 1]) << 8 |
               static_cast<unsigned long>(d[4 * i + 2]) << 16 | static_cast<unsigned long>(d[4 * i + 3]) << 24;
    }
    return out;
  }

 private:
  std::unique_ptr<GHmac, HmacUnref> hmac_;
};

}  // namespace

void seal_items(std::string_view record, std::vector<long>& items) {
  Sealer sealer(record);
  // The whole content is hashed before the seal is appended, since the seal covers only the items
  // ahead of it.
  for (long item : items) sealer.add_item(static_cast<unsigned long>(item));
  for (unsigned long s : sealer.items()) items.push_back(static_cast<long>(s));
}

bool sealed(std::string_view record, const std::vector<unsigned long>& items, size_t at, size_t count) {
  // Checking `at` first keeps the subtraction from wrapping, and `at + count` is never formed, so
  // it cannot overflow.
  if (count < kSealItems || at > items.size() || count > items.size() - at) return false;
  const size_t content = count - kSealItems;
  Sealer sealer(record);
  for (size_t i = 0; i < content; ++i) sealer.add_item(items[at + i]);
  const auto seal = sealer.items();
  // Compared whole, whatever differs first: the time taken tells nothing.
  unsigned long differs = 0;
  // The mask drops the sign extension: an item read as 0xFFFFFFFF80000000 matches a computed
  // 0x80000000.
  for (size_t i = 0; i < kSealItems; ++i) differs |= (items[at + content + i] ^ seal[i]) & 0xFFFFFFFFu;
  return differs == 0;
}

std::string text_seal(std::string_view record, std::string_view text) {
  Sealer sealer(record);
  sealer.add(text);
  const Digest d = sealer.digest();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // 16 bytes at two digits each, high half first.
  for (size_t i = 0; i < 4 * kSealItems; ++i) {
    hex += kDigits[d[i] >> 4];
    hex += kDigits[d[i] & 0xF];
  }
  return hex;
}

RootRecord read_root_record(Display* dpy, const char* record, size_t most_items) {
  // Room for the seal is asked for on top of the content.
  const auto read = desktop::x11::record_items(dpy, DefaultRootWindow(dpy), desktop::x11::atom(dpy, record),
                                               XA_CARDINAL, static_cast<long>(most_items + kSealItems));
  RootRecord r;
  if (!read) return r;
  if (!read->exact || !sealed(record, read->items, 0, read->items.size())) {
    r.strays = true;
    return r;
  }
  r.items.assign(read->items.begin(), read->items.end() - kSealItems);
  return r;
}

void write_root_record(Display* dpy, const char* record, std::vector<long> items) {
  const Window root = DefaultRootWindow(dpy);
  const Atom name = desktop::x11::atom(dpy, record);
  // No items means no property at all, rather than a seal over nothing.
  if (items.empty()) {
    XDeleteProperty(dpy, root, name);
    return;
  }
  seal_items(record, items);
  // Format 32 makes Xlib read an array of longs, whatever their width.
  XChangeProperty(dpy, root, name, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

}  // namespace qv::input
