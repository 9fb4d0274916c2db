#pragma once
// The cells' displayed text on the real X11 clipboard, as a copy in the
// office would place it: the engine's clipboard owner serves its text to
// every program on the desktop, and it is read back from there.
#include <string>

#include "core/interrupt.hpp"

namespace qv::sheet {

// Takes the CLIPBOARD selection with this text (UTF-8). The earlier content
// of the clipboard is gone from here on. core::Error when the selection
// cannot be taken.
void clipboard_copy(const std::string& text);

// Reads the clipboard's text back through the selection, the way any other
// program would. Waits 0.5 s first; then up to 200 failed attempts are
// retried 0.1 s apart; the 201st raises core::Error with the last failure's
// text. An attempt fails when the clipboard no longer holds our copy (another
// program took it) or the text does not arrive within 1 s.
std::string clipboard_read_copy(const core::InterruptCheck& check);

}  // namespace qv::sheet
