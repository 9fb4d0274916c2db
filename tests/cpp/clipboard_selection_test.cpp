// The engine's clipboard owner and reader on the test desktop, between
// themselves and with xclip as the other program.
#include <gtest/gtest.h>

#include <string>

#include "child_process.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "temp_folder.hpp"

#include "desktop/clipboard/commands.hpp"
#include "desktop/clipboard/formats.hpp"
#include "desktop/clipboard/owner.hpp"
#include "desktop/clipboard/reader.hpp"

namespace qv::desktop::clipboard {
namespace {

const core::InterruptCheck no_check;

// xclip offering a file's bytes as `target` until the end of the test, once
// it owns the clipboard and has read the file (which it may do after taking
// the clipboard).
class XclipOwner {
 public:
  XclipOwner(const std::string& file, const std::string& target)
      : before_(clipboard_owner()),
        child_("/usr/bin/xclip", {"xclip", "-selection", "clipboard", "-quiet", "-t", target, file}) {
    core::Deadline deadline(10);
    while (!deadline.expired()) {
      if (clipboard_owner() != before_) {
        auto answer = read_clipboard(target, 2, no_check);
        if (answer && !answer->bytes.empty()) return;
      }
      core::interruptible_sleep(0.02, no_check);
    }
    throw std::runtime_error("xclip did not take the clipboard");
  }

 private:
  Window before_;
  testing::ChildProcess child_;
};

TEST(ClipboardSelection, LargeContentGoesInPiecesWithItsTargets) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "line " + std::to_string(i) + " 中文\n";
  ASSERT_TRUE(take_clipboard(text_offers(text)));
  EXPECT_EQ(clipboard_owner(), owner_window());
  auto answer = read_clipboard("UTF8_STRING", 2, no_check);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, "UTF8_STRING");
  EXPECT_EQ(answer->bytes.size(), text.size());
  EXPECT_TRUE(answer->bytes == text);
  const auto targets = clipboard_targets(2, no_check);
  EXPECT_EQ(targets, (std::vector<std::string>{"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT",
                                               "text/plain;charset=utf-8", "STRING"}));
  EXPECT_FALSE(read_clipboard("image/png", 2, no_check));
  EXPECT_EQ(read_clipboard("TIMESTAMP", 2, no_check)->bytes.size(), 4u);
}

TEST(ClipboardSelection, AFileListOfAnotherProgramComesIn) {
  testing::TempFolder folder;
  const std::string list = "file:///tmp/a%20b\r\nfile:///tmp/c\r\n";
  testing::write_file(folder / "list", list);
  ASSERT_TRUE(set_files({"/tmp/ours"}, std::string(20, '\0')));
  {
    XclipOwner other(folder / "list", "text/uri-list");
    EXPECT_NE(clipboard_owner(), owner_window());
    auto answer = read_clipboard("text/uri-list", 2, no_check);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes, list);
  }
}

// Asks for a large text, takes the first INCR piece and vanishes: the
// owner's next piece goes to a window that is gone.
const char* const kVanishingRequestor = R"(
from Xlib import display, X
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
prop = d.intern_atom("PIECES")
w.convert_selection(d.intern_atom("CLIPBOARD"), d.intern_atom("UTF8_STRING"), prop, X.CurrentTime)
d.flush()
while d.next_event().type != X.SelectionNotify:
    pass
print(d.get_atom_name(w.get_full_property(prop, X.AnyPropertyType).property_type))
w.delete_property(prop)
d.flush()
while True:
    ev = d.next_event()
    if ev.type == X.PropertyNotify and ev.state == X.PropertyNewValue:
        break
w.delete_property(prop)
d.flush()
d.close()
)";

TEST(ClipboardSelection, ARequestorVanishingMidTransferHarmsNobody) {
  const std::string text(2'000'000, 'v');
  ASSERT_TRUE(set_text(text, no_check));
  for (int i = 0; i < 3; ++i) {
    testing::ChildProcess requestor("/usr/bin/python3", {"python3", "-c", kVanishingRequestor});
    EXPECT_EQ(requestor.reap(), 0);
  }
  // The owner's errors for the vanished windows end nothing; it still serves.
  auto answer = read_clipboard("UTF8_STRING", 2, no_check);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->bytes == text);
}

TEST(ClipboardSelection, NoOwnerNoContent) {
  testing::TempFolder folder;
  testing::write_file(folder / "t", "x");
  { XclipOwner other(folder / "t", "UTF8_STRING"); }
  EXPECT_EQ(clipboard_owner(), static_cast<Window>(None));
  EXPECT_FALSE(read_clipboard("UTF8_STRING", 2, no_check));
  EXPECT_TRUE(clipboard_targets(2, no_check).empty());
  EXPECT_EQ(get_text(no_check), "");
}

}  // namespace
}  // namespace qv::desktop::clipboard
