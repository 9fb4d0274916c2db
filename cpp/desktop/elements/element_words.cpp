/*
 * Builds the words that name an element in error texts. The live path asks the element's program;
 * if that raises a core::Error, the cached path reads role, name and parent pointers straight from
 * the libatspi object. The throwing helpers use only the cached path, since they run when a call
 * on the element has already failed.
 */
#include "desktop/elements/element_words.hpp"

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/control_types.hpp"

namespace qv::desktop::elements {

namespace {

// Windows seldom sit deeper than this; a longer chain of parents is a loop.
constexpr int kMaxKnownAncestors = 64;

std::string named(std::string words, const std::string& name) {
  words += name.empty() ? " without a name" : " \"" + name + "\"";
  return words;
}

// Takes null, so a missing parent or grandparent can be passed on as an invalid role.
int known_role(const AtspiAccessible* a) { return a != nullptr ? a->role : ATSPI_ROLE_INVALID; }

std::string known_name(const AtspiAccessible* a) { return a->name != nullptr ? a->name : ""; }

// The window of `a` among the parents this process has read: the one right
// below the application node.
const AtspiAccessible* known_window(const AtspiAccessible* a) {
  const AtspiAccessible* node = a;
  for (int i = 0; i < kMaxKnownAncestors && node != nullptr; ++i) {
    const AtspiAccessible* p = node->accessible_parent;
    if (p == nullptr) return nullptr;
    // When `a` is itself the window, nothing is returned, so a frame "Form" is not said to lie in
    // the window "Form".
    if (is_container_of_windows(p->role)) return node == a ? nullptr : node;
    node = p;
  }
  return nullptr;
}

}  // namespace

std::string element_words(const Element& e) {
  try {
    std::string words = named(control_type(e), name(e));
    if (auto top = top_level(e); top && !is_top_level(e)) {
      words += " in the window \"" + name(*top) + "\"";
    }
    return words;
  } catch (const core::Error&) {
    if (e.kind() != Element::Kind::Accessible) return "an element that no longer exists";
    return last_known_words(e.accessible()->get());
  }
}

std::string element_words(AtspiAccessible* a) {
  // Held while last_known_words may take it again on the fallback path, so the lock must nest on
  // one thread.
  AtspiLock lock;
  return element_words(Element::from_accessible(
      adopt_accessible(static_cast<AtspiAccessible*>(g_object_ref(a)))));
}

std::string last_known_words(AtspiAccessible* a) {
  AtspiLock lock;
  const int role = known_role(a);
  if (role == ATSPI_ROLE_INVALID) return "an element";
  const AtspiAccessible* p = a->accessible_parent;
  const AtspiAccessible* gp = p != nullptr ? p->accessible_parent : nullptr;
  std::string words = named(control_type_of_role(role, known_role(p), known_role(gp)),
                            known_name(a));
  if (const AtspiAccessible* window = known_window(a)) {
    words += " in the window \"" + known_name(window) + "\"";
  }
  return words;
}

void throw_gone_naming(AtspiAccessible* a, const std::string& text) {
  throw core::ElementGone(text + ": " + last_known_words(a));
}

// Does nothing on a null `err`. Gone and timeout errors keep their type, so callers can still
// catch them by it; other exceptions pass through unchanged.
void throw_if_error_naming(GError* err, AtspiAccessible* a, const char* what) {
  if (err == nullptr) return;
  try {
    throw_if_error(err, what);
  } catch (const core::ElementGone& gone) {
    throw_gone_naming(a, gone.what());
  } catch (const core::Timeout& silent) {
    throw core::Timeout(std::string(silent.what()) + ": " + last_known_words(a));
  }
}

}  // namespace qv::desktop::elements
