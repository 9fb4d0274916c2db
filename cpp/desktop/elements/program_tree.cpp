#include "desktop/elements/program_tree.hpp"

#include <algorithm>
#include <cstring>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/program_calls.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kCacheInterface = "org.a11y.atspi.Cache";
// Object, application, parent, index in parent, child count, interfaces,
// name, role, description, states.
constexpr const char* kItemsSignature = "a((so)(so)(so)iiassusau)";

int read_int(DBusMessageIter* it) {
  dbus_int32_t v = 0;
  dbus_message_iter_get_basic(it, &v);
  dbus_message_iter_next(it);
  return v;
}

std::string read_string(DBusMessageIter* it) {
  const char* s = nullptr;
  dbus_message_iter_get_basic(it, &s);
  dbus_message_iter_next(it);
  return s != nullptr ? s : "";
}

HeldObject read_object(DBusMessageIter* item) {
  DBusMessageIter f;
  dbus_message_iter_recurse(item, &f);
  HeldObject o;
  ObjectRef self, program, parent;
  read_ref(&f, self);
  read_ref(&f, program);
  read_ref(&f, parent);
  o.path = std::move(self.second);
  // A parent in another program (a plug's socket) is not in this tree.
  if (!is_null_ref(parent) && (parent.first.empty() || parent.first == self.first)) {
    o.parent = std::move(parent.second);
  }
  o.index = read_int(&f);
  o.child_count = read_int(&f);
  dbus_message_iter_next(&f);  // interfaces
  o.name = read_string(&f);
  o.role = static_cast<int>(static_cast<dbus_uint32_t>(read_int(&f)));
  dbus_message_iter_next(&f);  // description
  DBusMessageIter words;
  dbus_message_iter_recurse(&f, &words);
  o.states = state_bits(&words);
  return o;
}

// The office's name for itself on the accessibility bus, whichever of its
// programs (Calc, Writer...) shows.
constexpr const char* kOfficeName = "soffice";

// Whether the program of `a` may not be asked for its tree: the office at
// any time, any other program while it shows a modal dialog. One round of
// questions, the program's name and top-level windows, and for a program
// other than the office one more, the windows' states. A program that does
// not answer raises as a read of its tree would.
bool tree_withheld(AtspiAccessible* a) {
  const std::string bus = identity(a).first;
  const auto root = accessible_at({bus, kRootPath});
  if (root == nullptr) return false;
  std::vector<Question> first;
  first.push_back(property_question(root->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name"));
  first.push_back(method_question(root->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren"));
  std::vector<Answer> told = ask_together(std::move(first));
  if (told[0].error_name == DBUS_ERROR_NO_REPLY) throw_for_error(told[0], a, "program's name");
  if (string_property_answer(told[0]) == kOfficeName) return true;
  const Answer& tops = told[1];
  if (tops.error_name == DBUS_ERROR_NO_REPLY) throw_for_error(tops, a, "top-level windows");
  const auto refs = refs_answer(tops);
  if (!refs) return false;
  std::vector<AccPtr> windows;
  std::vector<Question> states;
  for (const ObjectRef& ref : *refs) {
    if (is_null_ref(ref)) continue;
    auto w = accessible_at({ref.first.empty() ? bus : ref.first, ref.second});
    if (w == nullptr) continue;
    states.push_back(method_question(w->get(), ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState"));
    windows.push_back(std::move(w));
  }
  const std::vector<Answer> answers = ask_together(std::move(states));
  for (const Answer& s : answers) {
    if (s.error_name == DBUS_ERROR_NO_REPLY) throw_for_error(s, a, "window states");
    const auto bits = states_answer(s);
    const auto has = [&](AtspiStateType t) { return bits && ((*bits >> static_cast<int>(t)) & 1U) != 0; };
    if (has(ATSPI_STATE_MODAL) && has(ATSPI_STATE_VISIBLE)) return true;
  }
  return false;
}

}  // namespace

ProgramTree::ProgramTree(std::vector<HeldObject> objects) : objects_(std::move(objects)) {
  by_path_.reserve(objects_.size());
  for (std::size_t i = 0; i < objects_.size(); ++i) by_path_.emplace(objects_[i].path, i);
  const std::vector<bool> looped = in_parent_loops();
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    // An application names itself as its root's parent. An object named
    // twice, or in a loop of parents, holds no place: its parent's children
    // then count as not held, and are asked of the program.
    if (objects_[i].parent.empty() || objects_[i].parent == objects_[i].path) continue;
    if (by_path_.at(objects_[i].path) != i || looped[i]) continue;
    by_parent_[objects_[i].parent].push_back(i);
  }
  // No place (-1) sorts last.
  const auto place = [this](std::size_t i) { return static_cast<unsigned>(objects_[i].index); };
  for (auto& [parent, kids] : by_parent_) {
    std::sort(kids.begin(), kids.end(), [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
  }
}

std::vector<bool> ProgramTree::in_parent_loops() const {
  // Each path has one parent, the first object of that path's: the parents
  // are followed from every object once, and a walk that comes back to an
  // object it passed has gone round a loop from there.
  const std::size_t n = objects_.size();
  std::vector<std::size_t> up(n, n);  // n: none in the tree
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = by_path_.find(objects_[i].parent);
    if (found != by_path_.end() && found->second != i) up[i] = found->second;
  }
  enum class Seen : unsigned char { No, OnWalk, Done };
  std::vector<Seen> seen(n, Seen::No);
  std::vector<bool> looped(n, false);
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < n; ++i) {
    walk.clear();
    std::size_t j = i;
    while (j != n && seen[j] == Seen::No) {
      seen[j] = Seen::OnWalk;
      walk.push_back(j);
      j = up[j];
    }
    if (j != n && seen[j] == Seen::OnWalk) {
      for (auto k = std::find(walk.begin(), walk.end(), j); k != walk.end(); ++k) looped[*k] = true;
    }
    for (const std::size_t k : walk) seen[k] = Seen::Done;
  }
  return looped;
}

const HeldObject* ProgramTree::find(const std::string& path) const {
  const auto found = by_path_.find(path);
  return found != by_path_.end() ? &objects_[found->second] : nullptr;
}

std::optional<std::vector<const HeldObject*>> ProgramTree::children(const HeldObject& o) const {
  if (o.child_count < 0) return std::nullopt;
  std::vector<const HeldObject*> out;
  if (o.child_count == 0) return out;
  const auto found = by_parent_.find(o.path);
  if (found == by_parent_.end() || found->second.size() != static_cast<std::size_t>(o.child_count)) {
    return std::nullopt;
  }
  out.reserve(found->second.size());
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    const HeldObject& child = objects_[found->second[i]];
    // Two that tell one place, or one past the end: not what the object reports.
    if (child.index >= o.child_count || (child.index >= 0 && i > 0 && child.index == out.back()->index)) {
      return std::nullopt;
    }
    out.push_back(&child);
  }
  return out;
}

std::optional<ProgramTree> read_program_tree(AtspiAccessible* a) {
  // ATK's bridge answers from every object it has ever held, and takes a
  // reference to each first: one that the program has freed ends it.
  // The office leaves such objects behind once one of its dialogs has
  // closed (Format Cells, Save As), seconds later as much as at once, and
  // nothing it tells says when; read a level at a time, its window is found
  // sooner than its tree comes. A GTK 3 program inside a modal dialog's own
  // loop (gtk_dialog_run) drops and makes objects under it; its dialogs are
  // small, and are asked a level at a time too.
  if (tree_withheld(a)) return std::nullopt;
  Question q = method_question(a, kCacheInterface, "GetItems");
  if (q.message != nullptr) dbus_message_set_path(q.message.get(), kCachePath);
  std::vector<Question> one;
  one.push_back(std::move(q));
  const Answer answer = std::move(ask_together(std::move(one)).front());
  // Any other error says that the program holds no tree to give (a bridge
  // that has not set its cache up answers that the object does not exist);
  // whether the element is still there, its own reads tell.
  if (answer.error_name == DBUS_ERROR_NO_REPLY) throw_for_error(answer, a, "cached elements");
  if (!answer.ok()) return std::nullopt;
  const char* signature = dbus_message_get_signature(answer.reply.get());
  if (signature == nullptr || std::strcmp(signature, kItemsSignature) != 0) return std::nullopt;
  DBusMessageIter it;
  if (!dbus_message_iter_init(answer.reply.get(), &it)) return std::nullopt;
  DBusMessageIter items;
  dbus_message_iter_recurse(&it, &items);
  std::vector<HeldObject> objects;
  while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
    objects.push_back(read_object(&items));
    dbus_message_iter_next(&items);
  }
  if (objects.empty()) return std::nullopt;
  return ProgramTree(std::move(objects));
}

}  // namespace qv::desktop::elements
