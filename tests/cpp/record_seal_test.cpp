// A sealed record on the root window reads back as written, and anything
// another client can make of this key's part (an item changed, a seal moved
// from another record, a record cut short, another type or format, a copy
// written back after the record changed) reads as none, to be replaced;
// another records key's part is kept as it is, whatever this key writes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/records/record_generation.hpp"
#include "input/records/record_seal.hpp"

namespace qv::input {
namespace {

constexpr const char* kRecord = "QV_SEAL_TEST";
const std::vector<long> kContent{1, 0x7FFFFFFF, -1, 42};
constexpr size_t kMost = 16;

struct Forged {
  const char* name;
  void (*forge)(std::vector<long>& items);  // this key's segment as written, sealed
  Atom type = XA_CARDINAL;
  int format = 32;
};

void put(Display* dpy, const std::vector<long>& items, Atom type = XA_CARDINAL, int format = 32) {
  const Atom name = desktop::x11::atom(dpy, kRecord);
  if (format == 16) {
    const std::vector<short> halves(items.begin(), items.end());
    XChangeProperty(dpy, DefaultRootWindow(dpy), name, type, 16, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(halves.data()), static_cast<int>(halves.size()));
  } else {
    XChangeProperty(dpy, DefaultRootWindow(dpy), name, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
}

std::vector<long> on_root(Display* dpy) {
  const auto items = desktop::x11::long_property(dpy, DefaultRootWindow(dpy), desktop::x11::atom(dpy, kRecord),
                                                 XA_CARDINAL);
  std::vector<long> out;
  for (unsigned long item : items) out.push_back(static_cast<long>(item & 0xFFFFFFFFu));
  return out;
}

// Items as the server keeps them: their low 32 bits.
template <class Item>
std::vector<unsigned long> low_bits(const std::vector<Item>& items) {
  std::vector<unsigned long> out;
  for (Item item : items) out.push_back(static_cast<unsigned long>(item) & 0xFFFFFFFFu);
  return out;
}

// Another key's segment: this key's id with a bit changed, sealed as that key
// would (which only it can tell).
std::vector<long> anothers(const std::vector<long>& content) {
  std::vector<long> items = sealed_segment(kRecord, 7, content);
  items[1] ^= 0x10;
  return items;
}

class SealedRecord : public ::testing::TestWithParam<Forged> {};

TEST_P(SealedRecord, ReadsAsNone) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  std::vector<long> items = sealed_segment(kRecord, last_generation(dpy, kRecord), kContent);
  GetParam().forge(items);
  put(dpy, items, GetParam().type, GetParam().format);
  const KeyRecord read = read_key_record(dpy, kRecord, kMost);
  EXPECT_FALSE(read.own.has_value());
  EXPECT_TRUE(read.others.empty());
  EXPECT_TRUE(read.strays);
  write_key_record(dpy, kRecord, std::nullopt, {});
  EXPECT_TRUE(on_root(dpy).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedRecord,
    ::testing::Values(
        Forged{"AnItemChanged", [](std::vector<long>& items) { items[kSegmentHeadItems] = 2; }},
        Forged{"TheSealOfAnotherRecord",
               [](std::vector<long>& items) { items = sealed_segment("QV_LENT_KEYCODES", 0, kContent); }},
        Forged{"CutShort", [](std::vector<long>& items) { items.pop_back(); }},
        Forged{"ALengthPastTheEnd", [](std::vector<long>& items) { items[3] += 1; }},
        Forged{"ASealMadeUp",
               [](std::vector<long>& items) { std::fill(items.end() - kSealItems, items.end(), 0x5EA1); }},
        Forged{"NoSegment", [](std::vector<long>& items) { items = kContent; }},
        Forged{"Integer", [](std::vector<long>&) {}, XA_INTEGER},
        Forged{"SixteenBits", [](std::vector<long>&) {}, XA_CARDINAL, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SealedRecord, ReadsBackAsWrittenAndNoFurtherThanAsked) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  write_key_record(dpy, kRecord, kContent, {});
  const KeyRecord read = read_key_record(dpy, kRecord, kMost);
  EXPECT_FALSE(read.strays);
  ASSERT_TRUE(read.own.has_value());
  EXPECT_EQ(low_bits(*read.own), low_bits(kContent));
  EXPECT_TRUE(read_key_record(dpy, kRecord, kContent.size() - 1).strays);
  write_key_record(dpy, kRecord, std::nullopt, read);
  EXPECT_FALSE(read_key_record(dpy, kRecord, kMost).any());
}

// A copy of the record taken while it was current and written back after it
// changed, or after it was deleted, is the old record it is: none.
TEST(SealedRecord, ACopyWrittenBackAfterAChangeIsNone) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  for (const bool deleted : {false, true}) {
    write_key_record(dpy, kRecord, kContent, {});
    const std::vector<long> copy = on_root(dpy);
    KeyRecord read = read_key_record(dpy, kRecord, kMost);
    ASSERT_TRUE(read.own.has_value());
    if (deleted) {
      write_key_record(dpy, kRecord, std::nullopt, read);
    } else {
      write_key_record(dpy, kRecord, std::vector<long>{5}, read);
    }
    put(dpy, copy);
    read = read_key_record(dpy, kRecord, kMost);
    EXPECT_FALSE(read.own.has_value()) << (deleted ? "after a deletion" : "after a change");
    EXPECT_TRUE(read.strays);
    write_key_record(dpy, kRecord, std::nullopt, read);
  }
}

// A process killed between its write and the note of its generation leaves a
// newer record than noted: the one that counts.
TEST(SealedRecord, ANewerGenerationThanNotedCounts) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  put(dpy, sealed_segment(kRecord, last_generation(dpy, kRecord) + 1, kContent));
  const KeyRecord read = read_key_record(dpy, kRecord, kMost);
  ASSERT_TRUE(read.own.has_value());
  EXPECT_EQ(low_bits(*read.own), low_bits(kContent));
  write_key_record(dpy, kRecord, std::nullopt, read);
}

// Another key's segments are read apart from this key's, never as its own,
// and every write of this key puts them back as they were, also where this
// key's part goes.
TEST(SealedRecord, AnotherKeysPartIsKeptAsItIs) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  const std::vector<long> theirs = anothers({9, 8, 7});
  put(dpy, theirs);
  KeyRecord read = read_key_record(dpy, kRecord, kMost);
  EXPECT_FALSE(read.own.has_value());
  EXPECT_FALSE(read.strays);
  ASSERT_EQ(read.others.size(), 1u);
  EXPECT_EQ(low_bits(read.others[0]), low_bits(std::vector<long>{9, 8, 7}));
  write_key_record(dpy, kRecord, kContent, read);
  read = read_key_record(dpy, kRecord, kMost);
  ASSERT_TRUE(read.own.has_value());
  EXPECT_EQ(low_bits(*read.own), low_bits(kContent));
  EXPECT_EQ(low_bits(read.others_whole), low_bits(theirs));
  write_key_record(dpy, kRecord, std::nullopt, read);
  EXPECT_EQ(on_root(dpy), theirs);
  write_key_record(dpy, kRecord, std::nullopt, {});
}

TEST(RecordGeneration, IsTheDisplaysWhateverItsScreen) {
  for (const auto& [name, display] : std::vector<std::pair<std::string, std::string>>{
           {":0", ":0"}, {":0.1", ":0"}, {"unix:0.1", ":0"}, {"localhost:10.0", "localhost:10"},
           {"[::1]:3", "[::1]:3"}}) {
    EXPECT_EQ(desktop::x11::display_of(name), display) << name;
  }
}

}  // namespace
}  // namespace qv::input
