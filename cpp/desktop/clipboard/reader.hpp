#pragma once
// Reading the CLIPBOARD selection as any program of the desktop does: a
// conversion request to its owner, answered in one property or in INCR
// pieces. Each read has its own short-lived X connection.
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "core/interrupt.hpp"

namespace qv::desktop::clipboard {

struct Selection {
  std::string type;   // the type the owner gave its answer
  std::string bytes;  // 8-bit items as they came; 32-bit items as 4 bytes each, little-endian
};

// The clipboard's content as `target`. None when the clipboard has no owner
// or the owner does not offer that target. core::Error when the owner does
// not answer within `timeout` seconds (counted afresh for each INCR piece).
std::optional<Selection> read_clipboard(const std::string& target, double timeout,
                                        const core::InterruptCheck& check);

// The names of the targets the owner offers; empty with no owner or when the
// owner does not answer TARGETS.
std::vector<std::string> clipboard_targets(double timeout, const core::InterruptCheck& check);

// The window that owns the clipboard now; None for no owner.
Window clipboard_owner();

}  // namespace qv::desktop::clipboard
