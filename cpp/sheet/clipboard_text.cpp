/*
 * Puts text on the X11 clipboard and polls until it can be read back. read_once reports the text
 * or the reason for a failure through its references, and clipboard_read_copy decides whether to
 * try again. A read succeeds only while this program's owner window holds the selection, so the
 * copy must come first.
 */
#include "sheet/clipboard_text.hpp"

#include "core/errors.hpp"
#include "desktop/clipboard/formats.hpp"
#include "desktop/clipboard/owner.hpp"
#include "desktop/clipboard/reader.hpp"

namespace qv::sheet {
namespace {

namespace clipboard = desktop::clipboard;

// One attempt to read the clipboard as a program of the desktop does.
bool read_once(std::string& text, std::string& failure, const core::InterruptCheck& check) {
  try {
    const Window ours = clipboard::owner_window();
    if (ours == None || clipboard::clipboard_owner() != ours) {
      failure = "the clipboard no longer holds the copied cells";
      return false;
    }
    auto answer = clipboard::read_clipboard("UTF8_STRING", 1.0, check);
    if (!answer) {
      failure = "the clipboard holds no text";
      return false;
    }
    text = std::move(answer->bytes);
    return true;
  } catch (const core::Interrupted&) {
    // An interruption must end the wait at once, not count as one more failed attempt.
    throw;
  } catch (const core::Error& e) {
    failure = e.what();
    return false;
  }
}

}  // namespace

void clipboard_copy(const std::string& text) {
  if (!clipboard::take_clipboard(clipboard::text_offers(text))) throw core::Error("the clipboard could not be taken");
}

std::string clipboard_read_copy(const core::InterruptCheck& check) {
  core::interruptible_sleep(0.5, check);
  std::string failure;
  for (int failures = 0;;) {
    std::string text;
    if (read_once(text, failure, check)) return text;
    // When attempts fail immediately, this gives up after about 20.5 s (0.5 + 200 * 0.1); attempts
    // that wait out their 1 s take far longer.
    if (++failures > 200) throw core::Error(failure);
    core::interruptible_sleep(0.1, check);
  }
}

}  // namespace qv::sheet
