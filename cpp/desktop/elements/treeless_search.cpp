#include "desktop/elements/treeless_search.hpp"

#include "core/errors.hpp"

namespace qv::desktop::elements {
namespace {

// Per thread: a lookup and the searches it makes run on one thread, and
// lookups on other threads note their own.
thread_local std::optional<Element> last_treeless;

}  // namespace

bool note_search_start(const Element& from) {
  if (from.kind() != Element::Kind::Window) return false;
  last_treeless = from;
  return true;
}

std::string treeless_start_words() {
  if (!last_treeless) return "";
  std::string window = "the window";
  try {
    window += " \"" + name(*last_treeless) + "\"";
  } catch (const core::Error&) {
    // Gone since: the words stand without its title.
  }
  return window + " has no elements (its program exports no accessibility tree)";
}

void forget_treeless_start() { last_treeless.reset(); }

}  // namespace qv::desktop::elements
