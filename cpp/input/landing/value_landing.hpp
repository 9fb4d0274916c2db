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

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// How long typed keys may take to reach the value of a page's field.
inline constexpr double kValueLandingSeconds = 1.0;

// Waits until the element's value reads `expected`, for `timeout_s` at most
// (0: one read), and gives the value read last. With `replaced`, the value it
// held before the keys replaced it: a value other than that which holds for a
// moment ends the wait too, as a field that rewrites what it takes (a mask)
// never shows `expected`; a start of `expected` (a length limit, or keys
// still on their way) waits out the time. `check` runs between reads (Ctrl-C).
std::string await_value(const desktop::elements::Element& e, const std::string& expected,
                        double timeout_s, const core::InterruptCheck& check,
                        const std::optional<std::string>& replaced = std::nullopt);

// How long a text change through AT-SPI that the toolkit answered yes to
// may take to show: a browser hands it on to the page's process.
inline constexpr double kAnsweredChangeSeconds = 0.25;
// How long typed keys that have not changed the value at all within
// kValueLandingSeconds may still take before they count as lost.
inline constexpr double kLateKeysSeconds = 4.0;

// Whether the element's text still reads `before` after `timeout_s`, where a
// change was to give it `expected_chars` characters: Gecko answers yes to a
// new text or an insertion in a page's field and changes nothing. A field
// that masks its text (a password) shows as many dots for any text of the
// same length, so such a text counts as taken.
bool kept_text(const desktop::elements::Element& e, const std::string& before,
               size_t expected_chars, double timeout_s, const core::InterruptCheck& check);

// Whether a change made through AT-SPI, which the toolkit answered yes to,
// was ignored (kept_text within kAnsweredChangeSeconds). GTK and Qt make the
// change before they answer, under the field's own rules: a text that reads
// as before there is the field's answer (a length limit that cuts what
// would have been added), which keys typed instead would only get again.
bool ignored_change(const desktop::elements::Element& e, const std::string& before,
                    size_t expected_chars, const core::InterruptCheck& check);

// An element that kept its text where a change was to replace or add to it.
// Its own kind, so that a caller that reads the value back itself can leave
// the verdict to that read.
class KeptText : public core::Error {
 public:
  using core::Error::Error;
};

// KeptText: "the element kept its text (`how`): " and the element's words.
// The texts stay out of it: the field may be a password's.
[[noreturn]] void throw_kept_text(const desktop::elements::Element& e, const std::string& how);

}  // namespace qv::input
