// A sealed record on the root window reads back as written, and anything
// another client can make of it (an item changed, a seal moved from another
// record, a record cut short, another type or format) reads as none, to be
// replaced.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <string>
#include <vector>

#include "desktop/x11/display.hpp"
#include "input/record_seal.hpp"

namespace qv::input {
namespace {

constexpr const char* kRecord = "QV_SEAL_TEST";
const std::vector<long> kContent{1, 0x7FFFFFFF, -1, 42};

struct Forged {
  const char* name;
  void (*forge)(std::vector<long>& items);  // the record as written, sealed
  Atom type = XA_CARDINAL;
  int format = 32;
};

class SealedRecord : public ::testing::TestWithParam<Forged> {};

TEST_P(SealedRecord, ReadsAsNone) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  std::vector<long> items = kContent;
  seal_items(kRecord, items);
  GetParam().forge(items);
  const Atom name = desktop::x11::atom(dpy, kRecord);
  if (GetParam().format == 16) {
    const std::vector<short> halves(items.begin(), items.end());
    XChangeProperty(dpy, DefaultRootWindow(dpy), name, GetParam().type, 16, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(halves.data()), static_cast<int>(halves.size()));
  } else {
    XChangeProperty(dpy, DefaultRootWindow(dpy), name, GetParam().type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  const RootRecord read = read_root_record(dpy, kRecord, 16);
  EXPECT_TRUE(read.items.empty());
  EXPECT_TRUE(read.strays);
  write_root_record(dpy, kRecord, {});
  XSync(dpy, False);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedRecord,
    ::testing::Values(
        Forged{"AnItemChanged", [](std::vector<long>& items) { items[0] = 2; }},
        Forged{"TheSealOfAnotherRecord",
               [](std::vector<long>& items) {
                 items = kContent;
                 seal_items("QV_LENT_KEYCODES", items);
               }},
        Forged{"CutShort", [](std::vector<long>& items) { items.erase(items.begin()); }},
        Forged{"NoSeal", [](std::vector<long>& items) { items = kContent; }},
        Forged{"ASealMadeUp",
               [](std::vector<long>& items) {
                 items = kContent;
                 items.insert(items.end(), {1, 2, 3, 4});
               }},
        Forged{"Empty", [](std::vector<long>& items) { items.clear(); }},
        Forged{"Integer", [](std::vector<long>&) {}, XA_INTEGER},
        Forged{"SixteenBits", [](std::vector<long>&) {}, XA_CARDINAL, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SealedRecord, ReadsBackAsWritten) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  write_root_record(dpy, kRecord, kContent);
  const RootRecord read = read_root_record(dpy, kRecord, 16);
  EXPECT_FALSE(read.strays);
  EXPECT_EQ(read.items, std::vector<unsigned long>(kContent.begin(), kContent.end()));
  // No further than asked: a longer one is none.
  EXPECT_TRUE(read_root_record(dpy, kRecord, kContent.size() - 1).strays);
  write_root_record(dpy, kRecord, {});
  EXPECT_FALSE(read_root_record(dpy, kRecord, 16).strays);
  XSync(dpy, False);
}

}  // namespace
}  // namespace qv::input
