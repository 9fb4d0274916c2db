#include "desktop/elements/accessible_reads.hpp"

#include <dbus/dbus.h>

#include <algorithm>
#include <climits>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "desktop/elements/atspi_connection.hpp"
#include "desktop/elements/command_roles.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/program_calls.hpp"
#include "desktop/elements/shown_children.hpp"
#include "desktop/elements/silent_programs.hpp"

namespace qv::desktop::elements {

namespace {

AtspiApplication* application_of(AtspiAccessible* a) { return a->parent.app; }

[[noreturn]] void throw_gone(AtspiAccessible* a, const char* what) {
  throw_gone_naming(a, std::string(what) + ": the element no longer exists");
}

bool defunct(const GObjectPtr<AtspiStateSet>& set) {
  return set == nullptr || atspi_state_set_contains(set.get(), ATSPI_STATE_DEFUNCT);
}

enum class Presence { Present, Gone, Silent };

// libatspi answers a state set of DEFUNCT alone both for an object that has
// gone and for one whose program did not answer in time (it is stopped, or
// at work). The bus daemon tells whether the program is there; the object's
// role, asked once more, whether it answers now and still exists. The first
// question has waited already: the second waits no longer than a program
// that answers at all takes, and not at all once the deadline in force has
// passed, which the first question has waited out.
Presence presence(AtspiAccessible* a) {
  if (!program_on_bus(a)) return Presence::Gone;
  if (!reply_time_left()) return Presence::Silent;
  ReplyWait brief(kMinReplyWait);
  GError* err = nullptr;
  atspi_accessible_get_role(a, &err);
  if (err != nullptr) {
    const bool silent = err->message != nullptr && is_no_reply(err->message);
    g_error_free(err);
    return silent ? Presence::Silent : Presence::Gone;
  }
  return defunct(GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(a))) ? Presence::Gone
                                                                                : Presence::Present;
}

[[noreturn]] void throw_silent(AtspiAccessible* a, const char* what) {
  throw core::Timeout(no_answer_text(what) + ": " + last_known_words(a));
}

}  // namespace

bool program_on_bus(AtspiAccessible* a) {
  AtspiLock lock;
  const AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus == nullptr || app->bus_name == nullptr) return false;
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return true;  // cannot tell
  DBusError err;
  dbus_error_init(&err);
  const dbus_bool_t owned = dbus_bus_name_has_owner(bus, app->bus_name, &err);
  if (dbus_error_is_set(&err)) {
    dbus_error_free(&err);
    return true;
  }
  return owned != FALSE;
}

bool alive(AtspiAccessible* a) {
  AtspiLock lock;
  AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus == nullptr) return false;
  // A program that let a question pass unanswered is asked nothing more
  // until it answers the one it was left; while its name stays on the bus,
  // it still has its elements.
  if (app->bus_name != nullptr && still_silent(app->bus_name)) return program_on_bus(a);
  // A program that does not answer is still there, and the caller (a
  // lookup that holds the element it searches from) must not wait out its
  // whole wait to learn that: both questions share what a program that
  // answers at all takes, or what the caller has left if less.
  ReplyDeadline brief(std::min(reply_wait(), kMinReplyWait), told_reply_wait());
  if (!defunct(GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(a)))) return true;
  const Presence now = presence(a);
  // A program too busy to answer still has its elements.
  if (now == Presence::Silent && app->bus_name != nullptr) {
    note_silent_program(app->bus_name, accessible_at({app->bus_name, ATSPI_DBUS_PATH_ROOT}));
  }
  return now != Presence::Gone;
}

void ensure_alive(AtspiAccessible* a, const char* after) {
  AtspiLock lock;
  std::optional<ReplyWait> brief;
  if (after != nullptr) brief.emplace(kMinReplyWait);
  AtspiApplication* app = application_of(a);
  // Asked even once the deadline in force has passed: an empty read is
  // mostly a true answer (a pane without a name), and a program that answers
  // at all answers this within the moment it then gets.
  if (app != nullptr && app->bus != nullptr &&
      !defunct(GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(a)))) {
    return;
  }
  switch (app == nullptr || app->bus == nullptr ? Presence::Gone : presence(a)) {
    case Presence::Present:
      return;
    case Presence::Silent:
      brief.reset();
      throw_silent(a, after != nullptr ? after : "states");
    case Presence::Gone:
      throw_gone_naming(a, "the element no longer exists");
  }
}

namespace {

// Whether `a` is named by its program's bus and its path, as the roles
// kept in a call are: an object of a program that left, or of a bus that
// ended, is not, and its read says it has gone.
bool named_on_bus(AtspiAccessible* a) {
  const AtspiApplication* app = application_of(a);
  return app != nullptr && app->bus != nullptr && app->bus_name != nullptr && a->parent.path != nullptr;
}

}  // namespace

std::optional<int> role_read(AtspiAccessible* a) {
  AtspiLock lock;
  if (!named_on_bus(a)) return std::nullopt;
  return kept_role(application_of(a)->bus_name, a->parent.path);
}

void keep_role_read(AtspiAccessible* a, int role) {
  AtspiLock lock;
  if (named_on_bus(a)) keep_role(application_of(a)->bus_name, a->parent.path, role);
}

int role(AtspiAccessible* a) {
  AtspiLock lock;
  if (const std::optional<int> kept = role_read(a)) return *kept;
  GError* err = nullptr;
  const AtspiRole r = atspi_accessible_get_role(a, &err);
  throw_if_error_naming(err, a, "role");
  if (r == ATSPI_ROLE_INVALID) {
    ensure_alive(a, "role");
    return r;
  }
  keep_role_read(a, r);
  return r;
}

std::string role_name(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  std::string s = take_string(atspi_accessible_get_role_name(a, &err));
  throw_if_error_naming(err, a, "role name");
  if (s.empty()) ensure_alive(a, "role name");
  return s;
}

std::string name(AtspiAccessible* a) {
  AtspiLock lock;
  // libatspi drops the name it last read before it asks again, and keeps
  // none when the ask fails: the one before is put back, so that the error
  // texts about an element that has gone still say its name
  // (last_known_words).
  const std::string before = a->name != nullptr ? a->name : "";
  GError* err = nullptr;
  std::string s = take_string(atspi_accessible_get_name(a, &err));
  if (a->name == nullptr && !before.empty()) a->name = g_strdup(before.c_str());
  throw_if_error_naming(err, a, "name");
  if (s.empty()) ensure_alive(a, "name");
  return s;
}

std::string description(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  std::string s = take_string(atspi_accessible_get_description(a, &err));
  throw_if_error_naming(err, a, "description");
  if (s.empty()) ensure_alive(a, "description");
  return s;
}

bool failed_as_absent(GError* err, AtspiAccessible* a, const char* what) {
  if (err == nullptr) return false;
  try {
    throw_if_error_naming(err, a, what);
  } catch (const core::ElementGone&) {
    throw;
  } catch (const core::Timeout&) {
    throw;
  } catch (const core::Error&) {
    ensure_alive(a, what);
  }
  return true;
}

std::string labelling_name(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  GArrayPtr set(atspi_accessible_get_relation_set(a, &err));
  throw_if_error_naming(err, a, "relations");
  if (set == nullptr) return {};
  // Each relation is the caller's to release.
  std::vector<GObjectPtr<AtspiRelation>> relations;
  for (guint i = 0; i < set->len; ++i) relations.emplace_back(g_array_index(set.get(), AtspiRelation*, i));
  for (const auto& r : relations) {
    if (r == nullptr || atspi_relation_get_relation_type(r.get()) != ATSPI_RELATION_LABELLED_BY) continue;
    for (gint t = 0; t < atspi_relation_get_n_targets(r.get()); ++t) {
      GObjectPtr<AtspiAccessible> label(atspi_relation_get_target(r.get(), t));
      if (label == nullptr) continue;
      try {
        std::string n = name(label.get());
        if (!n.empty()) return n;
      } catch (const core::ElementGone&) {
      }
    }
  }
  return {};
}

std::string accessible_id(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  std::string s = take_string(atspi_accessible_get_accessible_id(a, &err));
  // Toolkits older than the AccessibleId property answer with an unknown
  // property error: such an object simply has no id.
  if (failed_as_absent(err, a, "accessible id")) return {};
  if (s.empty()) ensure_alive(a, "accessible id");
  return s;
}

std::optional<std::string> attribute(AtspiAccessible* a, const char* key) {
  AtspiLock lock;
  GError* err = nullptr;
  GHashTablePtr attrs(atspi_accessible_get_attributes(a, &err));
  throw_if_error_naming(err, a, "attributes");
  if (attrs == nullptr) {
    ensure_alive(a, "attributes");
    return std::nullopt;
  }
  auto* v = static_cast<const gchar*>(g_hash_table_lookup(attrs.get(), key));
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// A name on the bus is one program's for as long as it is connected, and
// libatspi asks the bus daemon anew at every read: a click would ask it
// more than once. So the answer is kept on the program's object, which a
// new bus makes over (atspi_connection.cpp), and trusted only while
// libatspi holds the program connected: one that left is told so by the
// daemon.
std::optional<int> kept_process_id(AtspiAccessible* a) {
  AtspiLock lock;
  AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus == nullptr) return std::nullopt;
  const int kept = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(app), kProcessIdKey));
  if (kept <= 0) return std::nullopt;
  return kept;
}

void keep_process_id(AtspiAccessible* a, int pid) {
  AtspiLock lock;
  AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus == nullptr || pid <= 0) return;
  g_object_set_data(G_OBJECT(app), kProcessIdKey, GINT_TO_POINTER(pid));
}

int process_id(AtspiAccessible* a) {
  AtspiLock lock;
  if (const std::optional<int> kept = kept_process_id(a)) return *kept;
  GError* err = nullptr;
  const guint pid = atspi_accessible_get_process_id(a, &err);
  throw_if_error_naming(err, a, "process id");
  if (pid == 0) ensure_alive(a, "process id");
  if (pid <= INT_MAX) keep_process_id(a, static_cast<int>(pid));
  return static_cast<int>(pid);
}

namespace {

// What the program's application object says of its toolkit, from `read` on
// it. Once read, libatspi keeps it with the program in `kept`: no walk up to
// the program's object, a question for each element on the way, asks again.
std::string toolkit_string(AtspiAccessible* a, gchar* AtspiApplication::*kept,
                           gchar* (*read)(AtspiAccessible*, GError**)) {
  AtspiLock lock;
  if (const AtspiApplication* app = application_of(a); app != nullptr && app->*kept != nullptr) {
    return app->*kept;
  }
  GError* err = nullptr;
  GObjectPtr<AtspiAccessible> program(atspi_accessible_get_application(a, &err));
  if (err != nullptr) g_error_free(err);
  if (program == nullptr) return {};
  err = nullptr;
  std::string text = take_string(read(program.get(), &err));
  if (err != nullptr) g_error_free(err);
  return text;
}

}  // namespace

std::string toolkit_name(AtspiAccessible* a) {
  return toolkit_string(a, &AtspiApplication::toolkit_name, atspi_accessible_get_toolkit_name);
}

bool is_gtk4(AtspiAccessible* a) {
  if (toolkit_name(a) != "GTK") return false;
  const std::string version =
      toolkit_string(a, &AtspiApplication::toolkit_version, atspi_accessible_get_toolkit_version);
  // The first number of "4.8.3".
  int major = 0;
  for (const char c : version) {
    if (!core::is_ascii_digit(c) || major > 1000) break;
    major = major * 10 + (c - '0');
  }
  return major >= 4;
}

bool States::has(AtspiStateType s) const {
  return set_ != nullptr && atspi_state_set_contains(set_.get(), s);
}

States states(AtspiAccessible* a) {
  AtspiLock lock;
  GObjectPtr<AtspiStateSet> set(atspi_accessible_get_state_set(a));
  AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus == nullptr) throw_gone(a, "states");
  if (defunct(set)) {
    switch (presence(a)) {
      case Presence::Present:
        set = GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(a));
        if (!defunct(set)) break;
        [[fallthrough]];
      case Presence::Gone:
        throw_gone(a, "states");
      case Presence::Silent:
        throw_silent(a, "states");
    }
  }
  return States(std::move(set));
}

bool known_not_managing(AtspiAccessible* a) {
  AtspiLock lock;
  // The set's own bits: asking the set would read it anew where libatspi
  // keeps no states of `a`.
  const AtspiStateSet* set = a->states;
  if (set == nullptr || (a->cached_properties & ATSPI_CACHE_STATES) == 0 || set->states == 0) return false;
  const auto has = [set](AtspiStateType s) { return ((set->states >> static_cast<int>(s)) & 1) != 0; };
  return !has(ATSPI_STATE_MANAGES_DESCENDANTS) && !has(ATSPI_STATE_DEFUNCT);
}

std::optional<Rect> extents(AtspiAccessible* a) {
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) {
    ensure_alive(a);
    return std::nullopt;
  }
  GError* err = nullptr;
  GMallocPtr<AtspiRect> r(atspi_component_get_extents(comp.get(), ATSPI_COORD_TYPE_SCREEN, &err));
  throw_if_error_naming(err, a, "extents");
  if (r == nullptr) {
    ensure_alive(a, "extents");
    return std::nullopt;
  }
  if (r->x == INT_MIN || r->y == INT_MIN) return std::nullopt;
  if (r->x == -1 && r->y == -1 && r->width == -1 && r->height == -1) {
    // What libatspi answers when the call failed without an error.
    ensure_alive(a, "extents");
    return std::nullopt;
  }
  return Rect{r->x, r->y, r->width, r->height};
}

bool on_popup_layer(AtspiAccessible* a) {
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) return false;
  GError* err = nullptr;
  const AtspiComponentLayer layer = atspi_component_get_layer(comp.get(), &err);
  if (failed_as_absent(err, a, "layer")) return false;
  return layer == ATSPI_LAYER_POPUP;
}

int child_count(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  const int n = atspi_accessible_get_child_count(a, &err);
  throw_if_error_naming(err, a, "child count");
  if (n < 0) {
    ensure_alive(a, "child count");
    return 0;
  }
  return n;
}

AccPtr child_at(AtspiAccessible* a, int index) {
  AtspiLock lock;
  GError* err = nullptr;
  AccPtr child = adopt_accessible(atspi_accessible_get_child_at_index(a, index, &err));
  throw_if_error_naming(err, a, "child");
  return child;
}

std::optional<std::vector<AccPtr>> walkable_children(AtspiAccessible* a) {
  AtspiLock lock;
  const int n = child_count(a);
  if (n > kMaxWalkedChildren) return std::nullopt;
  std::vector<AccPtr> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (AccPtr c = child_at(a, i)) out.push_back(std::move(c));
  }
  return out;
}

std::vector<AccPtr> children(AtspiAccessible* a) {
  AtspiLock lock;
  if (auto all = walkable_children(a)) return std::move(*all);
  return shown_children(a);
}

AccPtr parent(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  AccPtr p = adopt_accessible(atspi_accessible_get_parent(a, &err));
  throw_if_error_naming(err, a, "parent");
  if (p == nullptr) ensure_alive(a, "parent");
  return p;
}

int index_in_parent(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  const int i = atspi_accessible_get_index_in_parent(a, &err);
  throw_if_error_naming(err, a, "index in parent");
  if (i < 0) ensure_alive(a, "index in parent");
  return i;
}

bool is_container_of_windows(int r) {
  return r == ATSPI_ROLE_APPLICATION || r == ATSPI_ROLE_DESKTOP_FRAME;
}

bool is_application_node(AtspiAccessible* a) {
  // The protocol puts the root object of every application, and the
  // desktop, at this one path, and nothing else there.
  return identity(a).second == ATSPI_DBUS_PATH_ROOT;
}

bool is_view_of_items(int r) {
  switch (r) {
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return true;
    default:
      return false;
  }
}

bool is_top_level(AtspiAccessible* a) {
  AtspiLock lock;
  AccPtr p = parent(a);
  // An object without a parent that is still alive hangs loose from its
  // application (an unparented popup): it stands for itself, like a window.
  return p == nullptr || is_application_node(p->get());
}

std::pair<std::string, std::string> identity(AtspiAccessible* a) {
  AtspiLock lock;
  AtspiApplication* app = application_of(a);
  if (app == nullptr || app->bus_name == nullptr || a->parent.path == nullptr) {
    throw_gone(a, "runtime id");
  }
  return {app->bus_name, a->parent.path};
}

namespace {

// The descendants of `a` that match: all of them (`limit` 0) or the first
// `limit`, in canonical order; only its children without `traverse`.
std::vector<AccPtr> matches(AtspiCollection* col, AtspiAccessible* a, const std::vector<int>& roles,
                            std::optional<AtspiStateType> state, int limit, bool traverse) {
  GArrayPtr state_list(g_array_new(FALSE, FALSE, sizeof(AtspiStateType)));
  if (state) {
    AtspiStateType s = *state;
    g_array_append_val(state_list.get(), s);
  }
  GObjectPtr<AtspiStateSet> state_set(atspi_state_set_new(state_list.get()));
  GArrayPtr role_list(g_array_new(FALSE, FALSE, sizeof(AtspiRole)));
  for (int r : roles) {
    AtspiRole role_value = static_cast<AtspiRole>(r);
    g_array_append_val(role_list.get(), role_value);
  }
  GObjectPtr<AtspiMatchRule> rule(atspi_match_rule_new(
      state_set.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
      role_list.get(), ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));

  GError* err = nullptr;
  GArrayPtr found(atspi_collection_get_matches(col, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                               limit, traverse ? TRUE : FALSE, &err));
  // Each entry of the array holds a reference of its own; take them all
  // before anything can throw.
  std::vector<AccPtr> out;
  if (found != nullptr) {
    out.reserve(found->len);
    for (guint i = 0; i < found->len; ++i) {
      if (AccPtr p = adopt_accessible(g_array_index(found.get(), AtspiAccessible*, i))) {
        out.push_back(std::move(p));
      }
    }
  }
  throw_if_error_naming(err, a, "collection");
  return out;
}

// At most this many elements that manage their descendants are looked at
// before a query over a subtree: a window with more is walked instead.
constexpr int kManagingLookedAt = 8;

// Whether the toolkit's query over the whole subtree of `a` ends: it visits
// every descendant, and would keep the program at the children of an
// element that holds more than kMaxWalkedChildren of them for days. Such an
// element manages its descendants (AT-SPI's MANAGES_DESCENDANTS); a query
// that stops at the nth match visits none of the nth one's children, so
// each question takes the next such element and its count is read.
bool subtree_query_ends(AtspiCollection* col, AtspiAccessible* a) {
  for (int n = 1; n <= kManagingLookedAt; ++n) {
    const std::vector<AccPtr> managing =
        matches(col, a, {}, ATSPI_STATE_MANAGES_DESCENDANTS, n, true);
    if (managing.size() < static_cast<size_t>(n)) return true;
    if (child_count(managing.back()->get()) > kMaxWalkedChildren) return false;
  }
  return false;
}

}  // namespace

std::optional<std::vector<AccPtr>> collection_matches(AtspiAccessible* a,
                                                      const std::vector<int>& roles,
                                                      std::optional<AtspiStateType> state,
                                                      bool children_only) {
  AtspiLock lock;
  GObjectPtr<AtspiCollection> col(atspi_accessible_get_collection_iface(a));
  if (col == nullptr) return std::nullopt;
  const int n = child_count(a);
  if (n == 0) return std::vector<AccPtr>{};
  if (n > kMaxWalkedChildren) return std::nullopt;
  if (!children_only && !subtree_query_ends(col.get(), a)) return std::nullopt;
  return matches(col.get(), a, roles, state, 0, !children_only);
}

}  // namespace qv::desktop::elements
