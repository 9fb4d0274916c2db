#include "desktop/elements/unread_search.hpp"

#include <optional>

#include "core/errors.hpp"

namespace qv::desktop::elements {
namespace {

// Per thread: a lookup and the searches it makes run on one thread, and
// lookups on other threads note their own. The last reason noted wins.
thread_local std::optional<Element> last_treeless;
thread_local std::string last_unanswered;
thread_local std::optional<Element> last_passed;

std::string window_words(const Element& window) {
  std::string words = "the window";
  try {
    words += " \"" + name(window) + "\"";
  } catch (const core::Error&) {
    // Gone since: the words stand without its title.
  }
  return words;
}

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

void note_passed_over(const Element& window) { last_passed = window; }

std::string unread_search_words() {
  if (!last_unanswered.empty()) return last_unanswered;
  if (last_treeless) {
    return window_words(*last_treeless) +
           " has no elements (its program exports no accessibility tree)";
  }
  if (!last_passed) return "";
  std::string program = "its program";
  try {
    program += " (process " + std::to_string(process_id(*last_passed)) + ")";
  } catch (const core::Error&) {
  }
  return window_words(*last_passed) + " was not searched: " + program + " did not answer";
}

bool search_unanswered() { return !last_unanswered.empty(); }

void forget_unread_search() {
  last_treeless.reset();
  last_unanswered.clear();
  last_passed.reset();
}

}  // namespace qv::desktop::elements
