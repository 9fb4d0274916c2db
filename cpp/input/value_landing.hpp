#pragma once
// Keys typed into an element reach its value only once the program that
// edits it has handled them, which need not be the one that reads them from
// X: a browser reads them in the process of its window and hands them to the
// page's renderer, which changes the field later, and the accessible value
// follows later still (a tenth of a second and more under load). The ping
// that tells that the window's process has read its keys says nothing of
// that. So a call that knows the text its keys make waits for the value to
// show it before it returns, and the caller's next read sees what was typed.
#include <optional>
#include <string>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// How long typed keys may take to reach the value of a page's field.
inline constexpr double kValueLandingSeconds = 1.0;

// Waits until the element's value reads `expected`, for `timeout_s` at most
// (0: one read), and gives the value read last. With `replaced`, the value it
// held before the keys replaced it: a value other than that which holds for a
// moment ends the wait too, as a field that rewrites what it takes (a length
// limit, a mask) never shows `expected`. `check` runs between reads (Ctrl-C).
std::string await_value(const desktop::elements::Element& e, const std::string& expected,
                        double timeout_s, const core::InterruptCheck& check,
                        const std::optional<std::string>& replaced = std::nullopt);

}  // namespace qv::input
