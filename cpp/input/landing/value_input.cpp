#include "input/landing/value_input.hpp"

#include <atspi/atspi.h>

#include <vector>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/patterns.hpp"
#include "input/landing/element_focus.hpp"
#include "input/landing/own_text_clearing.hpp"
#include "input/keys/key_text.hpp"
#include "input/typing/keyboard.hpp"
#include "input/landing/value_landing.hpp"

namespace qv::input {

namespace {

constexpr int kBackspace = 0x08;  // VK_BACK
constexpr int kReturn = 0x0D;     // VK_RETURN

bool multi_line(const desktop::elements::Element& e) {
  return desktop::elements::states(e.accessible()->get()).has(ATSPI_STATE_MULTI_LINE);
}

// The keys that replace a field's text once its old text is cleared, and
// the text they leave in it (a CR LF or a CR gives one line break).
struct Replacing {
  std::vector<KeyStroke> strokes;
  std::u32string text;
};

Replacing replacing_strokes(const std::u32string& chars, bool lines_allowed) {
  Replacing r;
  std::vector<KeyStroke>& strokes = r.strokes;
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;
    if (c == U'\r') c = U'\n';
    const bool line_break = c == U'\n';
    if ((c < 0x20 && !(line_break && lines_allowed)) || c == 0x7f) {
      throw core::InvalidArgument(line_break ? "a single-line field cannot take a line break"
                                             : "the text holds a control character that no key types");
    }
    strokes.push_back({KeyStroke::Kind::Char, c, 0, {}});
    r.text.push_back(c);
  }
  return r;
}

// Clears the element's own text and types the replacing keys into it, which
// has the keyboard focus, and waits until its value shows what they make.
// Keys that leave the text as it was raise, once they have had time to
// arrive.
void type_replacing(const desktop::elements::Element& e, desktop::WindowId window, ClearingWay clearing,
                    const Replacing& replacing, const core::InterruptCheck& check) {
  const std::string before = desktop::elements::value(e);
  std::vector<KeyStroke> strokes = clear_own_text(e, clearing, window, kBackspace, check);
  strokes.insert(strokes.end(), replacing.strokes.begin(), replacing.strokes.end());
  // A cell's editor holds the text until it is entered, and the cell shows
  // it only then: Return enters it, as a person's typing into a sheet ends.
  if (clearing == ClearingWay::CellEditor) strokes.push_back({KeyStroke::Kind::Key, 0, kReturn, {}});
  type_strokes(strokes, 0, check, keys_into(e, window));
  const std::string typed = core::encode_utf8(replacing.text);
  try {
    if (await_value(e, typed, kValueLandingSeconds, check, before) == before && before != typed &&
        kept_text(e, before, replacing.text.size(), kLateKeysSeconds, check)) {
      throw_kept_text(e, "the keys typed into it changed nothing");
    }
  } catch (const core::ElementGone&) {
    // A page may put another field in its place once it has the text.
  }
}

}  // namespace

void set_value(const desktop::elements::Element& e, const std::string& text,
               const core::InterruptCheck& check) {
  if (!desktop::elements::takes_typed_text(e)) {
    if (!desktop::elements::takes_text_contents(e)) {
      desktop::elements::set_value(e, text);
      return;
    }
    const std::string before = desktop::elements::value(e);
    desktop::elements::set_value(e, text);
    const std::u32string chars = core::decode_utf8(text, "the text");
    if (before == text || !ignored_change(e, before, chars.size(), check)) return;
    // The toolkit answered yes and changed nothing (Gecko, for a page's
    // field): the text is typed in instead.
    const std::string ignored = "its toolkit answered yes to the new text and changed nothing";
    Replacing replacing;
    try {
      replacing = replacing_strokes(chars, multi_line(e));
    } catch (const core::InvalidArgument& bad) {
      throw_kept_text(e, ignored + ", and " + bad.what() + " for typing it instead");
    }
    ClearingWay clearing = ClearingWay::SelectAll;
    try {
      clearing = clearing_way(e);
    } catch (const core::Unsupported& alone) {
      throw_kept_text(e, ignored + ", and " + alone.what());
    }
    const desktop::WindowId window = focus_to_type_instead(e, ignored, 2, check);
    type_replacing(e, window, clearing, replacing, check);
    return;
  }
  // Bad text, and a part whose text cannot be cleared alone, fail before
  // the focus moves or anything is deleted.
  const Replacing replacing =
      replacing_strokes(core::decode_utf8(text, "key text"), multi_line(e));
  const ClearingWay clearing = clearing_way(e);
  const desktop::WindowId window = focus_element(e, check);
  type_replacing(e, window, clearing, replacing, check);
}

desktop::WindowId focus_to_type_instead(const desktop::elements::Element& e, const std::string& ignored,
                                        int tries, const core::InterruptCheck& check) {
  for (int i = 1;; ++i) {
    try {
      return focus_element(e, check);
    } catch (const FocusRefused&) {
      if (i < tries) continue;
      throw_kept_text(e, ignored + ", and it refused the keyboard focus that typing needs");
    } catch (const core::Unsupported&) {
      throw_kept_text(e, ignored + ", and it cannot take the keyboard focus that typing needs");
    }
  }
}

}  // namespace qv::input
