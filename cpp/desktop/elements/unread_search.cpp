#include "desktop/elements/unread_search.hpp"

#include <optional>

#include "core/errors.hpp"

namespace qv::desktop::elements {
namespace {

// Per thread: a lookup and the searches it makes run on one thread, and
// lookups on other threads note their own. The last reason noted wins.
thread_local std::optional<Element> last_treeless;
thread_local std::string last_unanswered;

}  // namespace

bool note_search_start(const Element& from) {
  if (from.kind() != Element::Kind::Window || from.elements_unread()) return false;
  last_treeless = from;
  last_unanswered.clear();
  return true;
}

void note_unanswered_search(const std::string& why) {
  last_treeless.reset();
  last_unanswered = why;
}

std::string unread_search_words() {
  if (!last_unanswered.empty()) return last_unanswered;
  if (!last_treeless) return "";
  std::string window = "the window";
  try {
    window += " \"" + name(*last_treeless) + "\"";
  } catch (const core::Error&) {
    // Gone since: the words stand without its title.
  }
  return window + " has no elements (its program exports no accessibility tree)";
}

bool search_unanswered() { return !last_unanswered.empty(); }

void forget_unread_search() {
  last_treeless.reset();
  last_unanswered.clear();
}

}  // namespace qv::desktop::elements
