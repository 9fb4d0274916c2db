/*
 * Turns a run of key strokes into a plain text edit, and carries out insertions and caret moves on
 * an element through AT-SPI. text_edit_of works on the strokes alone, and nothing here acts on its
 * clear flag: insert_characters only adds text. Insertion checks for both text interfaces, reads a
 * starting offset once, then sends one character per call and advances the offset itself. The
 * AT-SPI lock is taken in short scopes there, so that no pause between characters holds it.
 */
#include "input/landing/text_insertion.hpp"

#include <atspi/atspi.h>

#include <string_view>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"

namespace qv::input {

namespace {

constexpr int kBackspace = 0x08;  // VK_BACK
constexpr int kDelete = 0x2E;     // VK_DELETE

// The held list must be exactly Control: with Shift held as well, the stroke is no select-all.
bool is_select_all(const KeyStroke& s) {
  return s.kind == KeyStroke::Kind::Char && (s.ch == U'a' || s.ch == U'A') &&
         s.held == std::vector<Modifier>{Modifier::Control};
}

bool is_deletion(const KeyStroke& s) {
  return s.kind == KeyStroke::Kind::Key && (s.vk == kDelete || s.vk == kBackspace) &&
         s.held.empty();
}

[[noreturn]] void no_editable_text() {
  throw core::Unsupported("the element has no editable text to insert characters into");
}

// Qt measures text over AT-SPI in UTF-16 units, in offsets and in the length
// of an inserted text alike, and a length past the text pads it with what
// its buffer held; the other toolkits count characters in offsets and UTF-8
// bytes in lengths.
bool measures_in_utf16(AtspiAccessible* a) {
  return desktop::elements::toolkit_name(a) == "Qt";
}

}  // namespace

// Select-all, Delete, "h", "i" gives clear = true and "hi"; no strokes at all give an empty edit,
// not nullopt.
std::optional<TextEdit> text_edit_of(const std::vector<KeyStroke>& strokes) {
  TextEdit edit;
  size_t first = 0;
  // Both strokes must match, and only at the start. A lone Ctrl+A falls through to the loop, where
  // its held modifier makes the result nullopt.
  if (strokes.size() >= 2 && is_select_all(strokes[0]) && is_deletion(strokes[1])) {
    edit.clear = true;
    first = 2;
  }
  for (size_t i = first; i < strokes.size(); ++i) {
    const KeyStroke& s = strokes[i];
    if (s.kind != KeyStroke::Kind::Char || !s.held.empty()) return std::nullopt;
    edit.chars.push_back(s.ch == U'\r' ? U'\n' : s.ch);
  }
  return edit;
}

bool has_editable_text(const desktop::elements::Element& e) {
  using namespace desktop::elements;
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  if (GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a)) != nullptr &&
      GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) != nullptr) {
    return true;
  }
  ensure_alive(a);
  return false;
}

void insert_characters(const desktop::elements::Element& e, const std::u32string& chars,
                       InsertAt where, double interval_s, const core::InterruptCheck& check) {
  using namespace desktop::elements;
  if (!has_editable_text(e)) no_editable_text();
  AtspiAccessible* a = e.accessible()->get();
  int offset = 0;
  {
    AtspiLock lock;
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a));
    if (text == nullptr) no_editable_text();
    GError* err = nullptr;
    // Read only once: the loop below counts on from here, so a caret that moves meanwhile does not
    // scatter the characters.
    offset = where == InsertAt::Caret ? atspi_text_get_caret_offset(text.get(), &err)
                                      : atspi_text_get_character_count(text.get(), &err);
    throw_if_error(err, where == InsertAt::Caret ? "caret" : "text");
    if (offset < 0) offset = 0;
  }
  bool utf16 = false;
  {
    AtspiLock lock;
    utf16 = measures_in_utf16(a);
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    if (check) check();
    const std::string utf8 = core::encode_utf8(std::u32string(1, chars[i]));
    // The offset step and the length differ. For U+1F600, Qt gets length 2 and the offset grows by
    // 2; another toolkit gets length 4, its UTF-8 bytes, and the offset grows by 1.
    const int units = utf16 && chars[i] > 0xFFFF ? 2 : 1;
    const auto length = static_cast<gint>(utf16 ? units : utf8.size());
    {
      AtspiLock lock;
      GObjectPtr<AtspiEditableText> edit(atspi_accessible_get_editable_text_iface(a));
      if (edit == nullptr) no_editable_text();
      const Change answer = change(a, "insert text", [&](GError** err) {
        return atspi_editable_text_insert_text(edit.get(), offset, utf8.c_str(), length, err);
      });
      // A refusal partway leaves the characters already inserted in place.
      if (answer == Change::Refused) throw_refused(a, "the text (it is read-only)");
    }
    offset += units;
    // No pause follows the last character.
    if (interval_s > 0 && i + 1 < chars.size()) core::interruptible_sleep(interval_s, check);
  }
}

void caret_after_text(const desktop::elements::Element& e, SelectedText selected) {
  using namespace desktop::elements;
  if (e.kind() != Element::Kind::Accessible) return;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a));
  if (text == nullptr || !states(a).has(ATSPI_STATE_EDITABLE)) return;
  GError* err = nullptr;
  int selections = atspi_text_get_n_selections(text.get(), &err);
  // A toolkit that keeps no selection has none to drop or keep.
  if (failed_as_absent(err, a, "selection")) selections = 0;
  // GLib calls need a null error pointer on entry, and the selection read may have set this one.
  err = nullptr;
  // Drop goes on only with a selection, Keep only without one. Zero selections therefore end a
  // Drop call here.
  if ((selections > 0) != (selected == SelectedText::Drop)) return;
  const int count = atspi_text_get_character_count(text.get(), &err);
  if (failed_as_absent(err, a, "text") || count < 0) return;
  // A caret that stays put leaves the text as the user sees it: nothing to
  // report but a vanished element.
  change(a, "caret", [&](GError** e) { return atspi_text_set_caret_offset(text.get(), count, e); });
}

}  // namespace qv::input
