#include "desktop/elements/subtree_search.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/collection_questions.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/label_names.hpp"
#include "desktop/elements/program_calls.hpp"
#include "desktop/elements/shown_children.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

// Levels below the start from which a search reads its program's whole tree
// rather than ask level by level: one or two levels take fewer answers
// than all the program's windows.
constexpr int kLevelsWorthATree = 3;
// Elements read in the first round of questions; each round reads twice as
// many as the one before. A search ends at its match, and elements read
// past it are time lost: the rounds grow from a few so that a match early
// in a large tree ends the search early, and fast so that a search that
// reads all has few rounds.
constexpr std::size_t kFirstRound = 128;
// Levels below an element that a look at what its program's tree holds
// below it goes (counts_below).
constexpr int kHeldLevelsLooked = 64;

struct Node {
  std::string bus;
  std::string path;
  AccPtr acc;  // made when asked or handed out
  std::optional<Element> element;
  const HeldObject* held = nullptr;
  std::optional<std::vector<const HeldObject*>> held_children;
  Node* parent = nullptr;
  int depth = 0;
  bool gone = false;
  std::optional<int> role;
  std::optional<std::string> name;
  std::optional<int> child_count;
  bool id_wanted = false;
  // Its role tells the type of a child whose name matches.
  bool role_wanted = false;
  std::optional<std::string> id;
  enum class Kids { Unread, Read, Deferred } kids = Kids::Unread;
  // Its children were asked for by the roles of the type looked for: some
  // of them only, each of a role that can be of that type.
  bool kids_by_role = false;
  bool by_role = false;
  bool asked_by_role = false;
  // Whether anything below it has a role of the type looked for was asked.
  bool asked_below = false;
  std::optional<bool> collection;  // whether it offers the Collection interface
  std::optional<bool> manages;     // whether it manages its descendants
  std::vector<Node*> children;
  std::optional<bool> match;
  bool deferral_noted = false;
};

enum class Verdict { No, Yes, Unread };

struct NameHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& n) const {
    const std::hash<std::string_view> h;
    return h(n.first) * 31 + h(n.second);
  }
};

// Takes the value an answer carries; false where it carries none.
template <class T, class U>
bool took(std::optional<T> value, std::optional<U>& into) {
  if (!value) return false;
  into = static_cast<U>(std::move(*value));
  return true;
}

// The property `name` of a GetAll answer, where it holds a T.
template <class T>
const T* property(const std::unordered_map<std::string, PropertyValue>& values, const char* name) {
  const auto found = values.find(name);
  return found != values.end() ? std::get_if<T>(&found->second) : nullptr;
}

// The questions of one round: elements whose facts are wanted, elements
// whose children are.
struct Round {
  std::vector<Node*> reads;
  std::vector<Node*> expansions;
  std::vector<Node*> looks_below;
  std::size_t work = 0;
  bool determined = true;
};

// What one question of a round asks.
enum class Fact { Role, Name, ChildCount, NameAndCount, Id, Children, ChildAt, ByRole, AnyBelow };

class SubtreeSearch {
 public:
  SubtreeSearch(const Element& from, int depth, SearchScope& scope)
      : from_(from),
        scope_(scope),
        criteria_(scope.criteria),
        roles_(roles_of_type(criteria_)),
        roles_decide_type_(roles_decide_type(roles_)),
        roles_read_(criteria_.wants_type() && !roles_decide_type_),
        roles_after_names_(roles_read_ && criteria_.wants_name()) {
    AtspiLock lock;
    Node& start = nodes_.emplace_back();
    start_ = &start;
    start.acc = from.accessible();
    start.element = from;
    if (known_not_managing(start.acc->get())) start.manages = false;
    start.depth = depth - 1;
    std::tie(start.bus, start.path) = identity(start.acc->get());
    met_.insert({start.bus, start.path});
    if (scope.max_depth - depth + 1 >= kLevelsWorthATree) {
      if (const ProgramTree* tree = scope.trees.of(start.acc->get())) hold(start, tree->find(start.path));
    }
  }

  // The children to search instead of those the start reports.
  void take_children(const std::vector<Element>& shown) {
    start_->kids = Node::Kids::Read;
    for (const Element& e : shown) {
      if (e.kind() != Element::Kind::Accessible) continue;
      try {
        Node* n = add_child(*start_, identity(e.accessible()->get()));
        if (n == nullptr) continue;
        n->acc = e.accessible();
        n->element = e;
      } catch (const core::ElementGone&) {
      }
    }
  }

  void run() {
    for (std::size_t budget = kFirstRound;; budget *= 2) {
      Round round;
      if (pass(round, budget)) return;
      if (round.reads.empty() && round.expansions.empty() && round.looks_below.empty()) {
        // Nothing more to read, and still undecided: what was not read is
        // asked of each element in turn.
        if (by_reads_) return;
        by_reads_ = true;
        continue;
      }
      resolve(round);
    }
  }

 private:
  // --- the tree ---------------------------------------------------------------

  // What the program's tree tells of `n`.
  void hold(Node& n, const HeldObject* held) {
    if (held == nullptr) return;
    n.held = held;
    n.manages = held->has(ATSPI_STATE_MANAGES_DESCENDANTS);
    n.role = held->role;
    n.name = held->name;
    if (held->child_count >= 0) n.child_count = held->child_count;
    if (const ProgramTree* tree = scope_.trees.asked(n.bus)) n.held_children = tree->children(*held);
  }

  // The child `ref` of `parent`; none for an element met before in this
  // search. A program may name any children, an element's own ancestor
  // among them, and its cache any parents: each element is walked once, so
  // that a walk through such a loop ends.
  Node* add_child(Node& parent, ObjectRef ref) {
    Node& n = nodes_.emplace_back();
    n.bus = ref.first.empty() ? parent.bus : std::move(ref.first);
    n.path = std::move(ref.second);
    if (!met_.insert({n.bus, n.path}).second) {
      nodes_.pop_back();
      return nullptr;
    }
    n.parent = &parent;
    n.depth = parent.depth + 1;
    if (const ProgramTree* tree = scope_.trees.asked(n.bus)) hold(n, tree->find(n.path));
    parent.children.push_back(&n);
    return &n;
  }

  void keep_known(Node& n) {
    if (n.acc == nullptr || &n == start_) return;
    keep_read(n.acc->get(), n.role, n.name);
  }

  AtspiAccessible* acc_of(Node& n) {
    if (n.acc == nullptr) {
      n.acc = accessible_at({n.bus, n.path});
      if (n.acc == nullptr) throw core::ElementGone("the element no longer exists");
      keep_known(n);
    }
    return n.acc->get();
  }

  const Element& element_of(Node& n) {
    if (!n.element) {
      acc_of(n);
      n.element = element_below(from_, n.acc);
    }
    return *n.element;
  }

  bool within_depth(const Node& n) const { return n.depth < scope_.max_depth; }

  // An element named by a label inside that has no name of its own.
  static bool named_inside(const Node& n) {
    return n.name && n.name->empty() && n.role && named_by_label_child(*n.role);
  }

  // The role tells the type, whether an empty name is a label's inside, and
  // whether a child of such an element is that label.
  bool needs_role(const Node& n) const {
    if (n.role) return false;
    if (n.role_wanted) return true;
    // Where only the role tells the type, an element's name comes first:
    // most names rule theirs out (a menu's hundreds of items, of which one
    // is looked for), and its role is never asked.
    if (criteria_.wants_type() && (roles_read_ || !n.by_role) &&
        (!roles_after_names_ || (n.name && (unnamed_may_match(n) || criteria_.name_matches(*n.name))))) {
      return true;
    }
    if (!criteria_.wants_name()) return false;
    return unnamed_may_match(n) || (n.parent != nullptr && named_inside(*n.parent));
  }

  // Whether `n`, read without a name of its own, may still have the name
  // looked for: from a label inside, which one without children has none
  // of. Its role, which tells whether it is named so, is not asked then (a
  // menu's separators, dozens in an office's menus).
  bool unnamed_may_match(const Node& n) const {
    return n.name && n.name->empty() &&
           (n.child_count != 0 || criteria_.name_matches("") || (n.role && named_by_its_label(*n.role)));
  }

  // A menu or menu bar whose items its program's tree leaves out (ATK's
  // bridge holds no menu's items, and a menu bar's menus hold hundreds):
  // one question whether anything below it has a role of the type looked
  // for, which the toolkit answers from its own objects, comes before any
  // question about its items. A menu holds a few hundred at most, never a
  // spreadsheet's cells. Not for a type that a menu's items may have: the
  // answer would be yes.
  bool looks_below_first(const Node& n) const {
    return roles_decide_type_ && !n.asked_below && n.kids == Node::Kids::Unread && !n.held_children &&
           (n.role == ATSPI_ROLE_MENU || n.role == ATSPI_ROLE_MENU_BAR) && n.manages != true &&
           std::find(roles_.begin(), roles_.end(), *n.role) == roles_.end() && within_depth(n);
  }

  bool needs_facts(const Node& n) const {
    return needs_role(n) || (criteria_.wants_name() && !n.name) ||
           (n.id_wanted && !n.id) ||
           (within_depth(n) && n.kids == Node::Kids::Unread && !n.child_count && !n.held_children &&
            !looks_below_first(n));
  }

  // --- matching ---------------------------------------------------------------

  // The role of `n`; the start's is read when first wanted, for a menu
  // right below it, where the caller may ask.
  std::optional<int> role_of(Node& n, bool may_ask) {
    if (!n.role && &n == start_ && may_ask) n.role = role(n.acc->get());
    return n.role;
  }

  // The role of the parent of `n`'s parent.
  std::optional<int> grandparent_role(const Node& n) const {
    const Node* p = n.parent;
    if (p->parent != nullptr) return p->parent->role;
    if (p->held == nullptr) return std::nullopt;
    const ProgramTree* tree = scope_.trees.asked(p->bus);
    const HeldObject* g = tree != nullptr ? tree->find(p->held->parent) : nullptr;
    if (g == nullptr) return std::nullopt;
    return g->role;
  }

  // The control type of `n` from the roles read; none where one that
  // decides it was not read (and, where the caller may ask, could not be).
  std::optional<std::string> type_of(const Node& n, bool may_ask = true) {
    if (!n.role) return std::nullopt;
    int parent_role = ATSPI_ROLE_INVALID;
    int grandparent = ATSPI_ROLE_INVALID;
    if (type_depends_on_parent(*n.role)) {
      const auto p = role_of(*n.parent, may_ask);
      if (!p) return std::nullopt;
      parent_role = *p;
      if (is_menu_item_role(*n.role) && parent_role == ATSPI_ROLE_MENU) {
        const auto g = grandparent_role(n);
        if (!g) return std::nullopt;
        grandparent = *g;
      }
    }
    // A container has the type of no window: `n` is below the start, which
    // is below a window or one itself.
    return control_type_of_role(*n.role, parent_role, grandparent);
  }

  // The names that the labels among `kids` could give their parent of
  // `role`.
  static std::vector<std::string> label_names(int role, const std::vector<const HeldObject*>& kids) {
    std::vector<std::string> names;
    for (const HeldObject* c : kids) {
      if (names_its_parent(role, c->role) && !c->name.empty()) names.push_back(c->name);
    }
    return names;
  }

  // Whether one of `kids` is a nameless box whose labels may name their
  // parent: its program tells the name then.
  static bool holds_label_box(const std::vector<const HeldObject*>& kids) {
    return std::any_of(kids.begin(), kids.end(),
                       [](const HeldObject* c) { return lays_out_labels(c->role) && c->name.empty(); });
  }

  // Whether the held object `h` could match, told from what the tree holds
  // alone: false only where that rules it out.
  bool held_may_match(const HeldObject& h, const ProgramTree& tree) const {
    if (criteria_.wants_type()) {
      int parent_role = ATSPI_ROLE_INVALID;
      int grandparent = ATSPI_ROLE_INVALID;
      if (type_depends_on_parent(h.role)) {
        const HeldObject* p = tree.find(h.parent);
        if (p == nullptr) return true;
        parent_role = p->role;
        if (is_menu_item_role(h.role) && parent_role == ATSPI_ROLE_MENU) {
          const HeldObject* g = tree.find(p->parent);
          if (g == nullptr) return true;
          grandparent = g->role;
        }
      }
      if (control_type_of_role(h.role, parent_role, grandparent) != *criteria_.control_type) return false;
    }
    if (criteria_.wants_name()) {
      if (!h.name.empty() || !named_by_label_child(h.role)) return criteria_.name_matches(h.name);
      const auto kids = tree.children(h);
      if (!kids) return true;
      if (holds_label_box(*kids)) return true;
      const std::vector<std::string> names = label_names(h.role, *kids);
      if (names.empty()) return criteria_.name_matches({});
      return std::any_of(names.begin(), names.end(), [this](const std::string& n) { return criteria_.name_matches(n); });
    }
    return true;
  }

  // Whether anything at or below the held object `h`, at `depth`, counts in
  // the search: an element that could match, or one that the tree does not
  // hold all the children of (what they are, it cannot tell). A tree may
  // hold any number of levels, and each costs a frame of the stack: below
  // kHeldLevelsLooked levels, anything counts.
  bool counts_below(const HeldObject& h, int depth, const ProgramTree& tree, int levels = 0) {
    const auto known = counts_memo_.find(&h);
    if (known != counts_memo_.end()) return known->second;
    bool counts = held_may_match(h, tree);
    if (!counts && depth < scope_.max_depth && h.child_count != 0) {
      const auto kids = tree.children(h);
      counts = !kids || levels >= kHeldLevelsLooked ||
               std::any_of(kids->begin(), kids->end(), [&](const HeldObject* c) {
                 return counts_below(*c, depth + 1, tree, levels + 1);
               });
    }
    counts_memo_.emplace(&h, counts);
    return counts;
  }

  // Whether the order of the held children of `n` matters: where two of
  // them, or what is below them, count in the search. The tree does not
  // tell it; `n` is asked then.
  bool order_matters(const Node& n) {
    const ProgramTree* tree = scope_.trees.asked(n.bus);
    if (tree == nullptr || n.held_children->size() < 2) return false;
    int counting = 0;
    for (const HeldObject* c : *n.held_children) {
      if (counts_below(*c, n.depth + 1, *tree) && ++counting == 2) return true;
    }
    return false;
  }

  struct NameRead {
    Verdict state;  // Yes: read; Unread: once its children are; No: only its program can tell
    std::string name;
  };

  // The name of `n` as name_at() gives it below a window.
  NameRead name_of(const Node& n) const {
    // A field named by the label beside it: its program tells the label.
    if (n.name->empty() && n.role && named_by_its_label(*n.role)) return {Verdict::No, {}};
    if (!n.name->empty() || (n.role && !named_by_label_child(*n.role))) return {Verdict::Yes, *n.name};
    if (!n.role) return {Verdict::Unread, {}};
    if (n.held_children) {
      const std::vector<std::string> names = label_names(*n.role, *n.held_children);
      // Which of two labels comes first, the tree does not tell.
      if (names.size() > 1 || holds_label_box(*n.held_children)) return {Verdict::No, {}};
      return {Verdict::Yes, names.empty() ? std::string() : names.front()};
    }
    if (n.kids == Node::Kids::Read && !n.kids_by_role) {
      for (const Node* c : n.children) {
        if (c->gone) continue;
        if (!c->role || !c->name) return {Verdict::Unread, {}};
        if (names_its_parent(*n.role, *c->role) && !c->name->empty()) return {Verdict::Yes, *c->name};
        if (lays_out_labels(*c->role) && c->name->empty()) return {Verdict::No, {}};
      }
      return {Verdict::Yes, {}};
    }
    if (n.kids == Node::Kids::Unread && within_depth(n) && n.child_count) {
      if (*n.child_count == 0) return {Verdict::Yes, {}};
      // Children that the round will read.
      if (*n.child_count <= kMaxWalkedChildren) return {Verdict::Unread, {}};
    }
    return {Verdict::No, {}};
  }

  // The criteria held against `n` by its program's own reads.
  bool matches_by_reads(Node& n, bool type_checked) {
    try {
      const Element& e = element_of(n);
      const Element& parent = element_of(*n.parent);
      return type_checked ? matches_but_type(criteria_, e, Place{&parent})
                          : criteria_.matches(e, Place{&parent});
    } catch (const core::ElementGone&) {
      return false;
    }
  }

  // Whether `n` matches, told from what was read alone: false where only a
  // question could tell. A match found so while what comes before it is
  // still unread bounds the search: the one looked for lies there or before.
  bool known_match(const Node& n) {
    if (n.match) return *n.match;
    if (criteria_.class_name || (criteria_.automation_id && n.id != criteria_.automation_id)) return false;
    if (criteria_.wants_type() && !(n.by_role && roles_decide_type_)) {
      const auto type = type_of(n, false);
      if (!type || *type != *criteria_.control_type) return false;
    }
    if (criteria_.wants_name()) {
      if (!n.name) return false;
      const NameRead read = name_of(n);
      if (read.state != Verdict::Yes || !criteria_.name_matches(read.name)) return false;
    }
    return true;
  }

  bool own_name_matches(const Node& n) const {
    return criteria_.wants_name() && n.name && !n.name->empty() && criteria_.name_matches(*n.name);
  }

  Verdict decided(Node& n, bool match) {
    n.match = match;
    return match ? Verdict::Yes : Verdict::No;
  }

  // Notes the roles above `n` that tell its type and were not read (those
  // of parents whose names ruled them out); false where there are none to
  // read.
  bool want_roles_above(Node& n) {
    if (!n.role || !type_depends_on_parent(*n.role) || n.parent == start_) return false;
    Node& p = *n.parent;
    if (!p.role) {
      p.role_wanted = true;
      return true;
    }
    if (!is_menu_item_role(*n.role) || *p.role != ATSPI_ROLE_MENU || p.parent == nullptr || p.parent == start_ ||
        p.parent->role) {
      return false;
    }
    p.parent->role_wanted = true;
    return true;
  }

  Verdict verdict(Node& n) {
    if (n.match) return *n.match ? Verdict::Yes : Verdict::No;
    // An own name that does not match rules the element out whatever its
    // type, which may not have been read; so does none, where nothing
    // inside could name it.
    if (criteria_.wants_name() && n.name && !n.name->empty() && !own_name_matches(n)) return decided(n, false);
    if (criteria_.wants_name() && n.name && n.name->empty() && !unnamed_may_match(n)) return decided(n, false);
    const bool type_checked = !criteria_.wants_type() || (n.by_role && roles_decide_type_);
    if (!type_checked) {
      const auto type = type_of(n);
      if (!type && want_roles_above(n)) return Verdict::Unread;
      if (!type) return decided(n, matches_by_reads(n, false));
      if (*type != *criteria_.control_type) return decided(n, false);
    }
    if (criteria_.wants_name()) {
      const NameRead read = name_of(n);
      if (read.state == Verdict::Unread && !by_reads_) return Verdict::Unread;
      if (read.state == Verdict::Unread) return decided(n, matches_by_reads(n, true));
      if (read.state == Verdict::No) return decided(n, matches_by_reads(n, true));
      if (!criteria_.name_matches(read.name)) return decided(n, false);
    }
    if (criteria_.automation_id) {
      if (!n.id) {
        n.id_wanted = true;
        return Verdict::Unread;
      }
      if (*n.id != *criteria_.automation_id) return decided(n, false);
    }
    if (criteria_.class_name) {
      try {
        return decided(n, class_name(element_of(n)) == *criteria_.class_name);
      } catch (const core::ElementGone&) {
        return decided(n, false);
      }
    }
    return decided(n, true);
  }

  // --- one pass over what has been read --------------------------------------

  // Puts the children of `n` on the stack, or notes in `round` what they
  // need read first.
  void step_down(Node& n, Round& round, std::vector<Node*>& stack) {
    if (!within_depth(n)) return;
    if (looks_below_first(n)) {
      round.looks_below.push_back(&n);
      ++round.work;
      round.determined = false;
      return;
    }
    if (n.kids == Node::Kids::Unread) {
      // Children held in an order that matters are asked for, in theirs.
      if (n.held_children && order_matters(n)) n.held_children.reset();
      if (n.held_children) {
        for (const HeldObject* h : *n.held_children) add_child(n, {n.bus, h->path});
        n.kids = Node::Kids::Read;
      } else if (!n.child_count) {
        return;  // its facts are read first
      } else if (*n.child_count == 0) {
        n.kids = Node::Kids::Read;
      } else if (*n.child_count > kMaxWalkedChildren) {
        n.kids = Node::Kids::Deferred;
      } else {
        round.expansions.push_back(&n);
        round.work += static_cast<std::size_t>(*n.child_count);
        round.determined = false;
        return;
      }
    }
    if (n.kids == Node::Kids::Deferred) {
      // The children it shows come after everything else: a thousand cells
      // on the screen would hold up every search for a tool bar's button.
      if (round.determined && !n.deferral_noted) {
        n.deferral_noted = true;
        try {
          scope_.tally.deferred.emplace_back(element_of(n), n.depth + 1);
        } catch (const core::ElementGone&) {
        }
      }
      return;
    }
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.push_back(*c);
  }

  // Goes through what has been read in tree order, counting matches while
  // everything before has been read. True when the search below the start
  // is decided: its match found, or all read.
  bool pass(Round& round, std::size_t budget) {
    int seen = scope_.tally.seen;
    // Matches known, or likely, past the first element still unread.
    int ahead = 0;
    std::vector<Node*> stack;
    if (start_->kids == Node::Kids::Unread && !start_->held_children && !start_->child_count) {
      // How many children it has comes first, but for a query by role of
      // one that manages none of its descendants: only such an element
      // could make its toolkit look through more than a walk reads.
      if (start_->manages == false && by_role(*start_)) {
        round.expansions.push_back(start_);
      } else {
        round.reads.push_back(start_);
      }
      return false;
    }
    step_down(*start_, round, stack);
    while (!stack.empty()) {
      if (!round.determined && round.work >= budget) return false;
      Node& n = *stack.back();
      stack.pop_back();
      if (n.gone) continue;
      if (needs_facts(n)) {
        round.reads.push_back(&n);
        ++round.work;
        round.determined = false;
        // An element whose name matches and whose role is still asked (its
        // type) most likely is the match: what comes after it waits for
        // the answer.
        if (own_name_matches(n) && seen + ++ahead >= scope_.tally.wanted) return false;
        continue;
      }
      if (round.determined) {
        const Verdict v = verdict(n);
        if (v == Verdict::Unread) {
          round.determined = false;
          // Its own facts, or the roles above it that tell its type.
          for (Node* m = &n; m != nullptr && m != start_ && m->depth >= n.depth - 2; m = m->parent) {
            if (needs_facts(*m)) {
              round.reads.push_back(m);
              ++round.work;
            }
          }
        } else if (v == Verdict::Yes && seen + 1 < scope_.tally.wanted) {
          ++seen;
        } else if (v == Verdict::Yes) {
          try {
            scope_.tally.hit = element_of(n);
            return true;
          } catch (const core::ElementGone&) {
            n.match = false;
          }
        }
      } else if (known_match(n) && seen + ++ahead >= scope_.tally.wanted &&
                 !(round.reads.empty() && round.expansions.empty() && round.looks_below.empty())) {
        // What comes after it is asked nothing: the match looked for is
        // this one or one still unread before it.
        return false;
      }
      step_down(n, round, stack);
    }
    if (!round.determined) return false;
    scope_.tally.seen = seen;
    return true;
  }

  // --- the questions of a round ----------------------------------------------

  // Whether the children of `n`, the last level, are asked for by the roles
  // of the type looked for: the others are never read.
  bool by_role(Node& n) {
    if (roles_.empty() || n.depth + 1 != scope_.max_depth || n.asked_by_role) return false;
    if (!n.collection) n.collection = offers_collection(acc_of(n));
    return *n.collection;
  }

  void resolve(Round& round) {
    // Taken once for all that the round asks, and what it keeps on
    // libatspi's objects.
    AtspiLock lock;
    std::vector<Node*> reads = std::move(round.reads);
    std::vector<Question> questions;
    std::vector<std::pair<Node*, Fact>> asked;
    const auto ask = [&](Node& n, Question q, Fact f) {
      questions.push_back(std::move(q));
      asked.emplace_back(&n, f);
    };
    for (Node* n : round.looks_below) {
      try {
        n->asked_below = true;
        ask(*n, first_descendant_matching(acc_of(*n), roles_), Fact::AnyBelow);
      } catch (const core::ElementGone&) {
        n->gone = true;
      }
    }
    for (Node* n : round.expansions) {
      try {
        if (by_role(*n)) {
          n->asked_by_role = true;
          ask(*n, children_matching(acc_of(*n), roles_), Fact::ByRole);
          continue;
        }
        if (!n->child_count) {
          // Without a query by role, the count comes first.
          reads.push_back(n);
          continue;
        }
        ask(*n, method_question(acc_of(*n), kAccessible, "GetChildren"), Fact::Children);
      } catch (const core::ElementGone&) {
        n->gone = true;
      }
    }
    const std::size_t before = nodes_.size();
    answer(ask_together(std::move(questions)), asked);
    questions.clear();
    asked.clear();
    // The children just read are asked about at once.
    for (std::size_t i = before; i < nodes_.size(); ++i) {
      if (needs_facts(nodes_[i])) reads.push_back(&nodes_[i]);
    }
    for (Node* n : reads) {
      try {
        AtspiAccessible* a = acc_of(*n);
        // The start is matched against nothing.
        const bool name = n != start_ && criteria_.wants_name() && !n->name;
        const bool count = within_depth(*n) && n->kids == Node::Kids::Unread && !n->child_count &&
                           !n->held_children;
        if (n != start_ && needs_role(*n)) ask(*n, method_question(a, kAccessible, "GetRole"), Fact::Role);
        if (name && count && answers_all_properties(*n)) {
          ask(*n, all_properties_question(a, kAccessible), Fact::NameAndCount);
        } else {
          if (name) ask(*n, property_question(a, kAccessible, "Name"), Fact::Name);
          if (count) ask(*n, property_question(a, kAccessible, "ChildCount"), Fact::ChildCount);
        }
        if (n->id_wanted && !n->id) ask(*n, property_question(a, kAccessible, "AccessibleId"), Fact::Id);
      } catch (const core::ElementGone&) {
        n->gone = true;
      }
    }
    answer(ask_together(std::move(questions)), asked);
    for (Node* n : reads) keep_known(*n);
  }

  // Whether the name and the child count of `n` are asked in one question:
  // where its program holds a tree, which only toolkits that answer it do
  // (ATK's bridge: the items of an office's menus, hundreds of which a
  // search by name reads, are in no tree), and has not refused it.
  bool answers_all_properties(const Node& n) const {
    return scope_.trees.asked(n.bus) != nullptr && !without_all_properties_.contains(n.bus);
  }

  // Children read one by one, where the toolkit has no question for all.
  void expand_by_index(std::vector<Node*> nodes) {
    std::vector<Question> questions;
    std::vector<std::pair<Node*, Fact>> asked;
    for (Node* n : nodes) {
      for (int i = 0; i < n->child_count.value_or(0); ++i) {
        Question q = method_question(n->acc->get(), kAccessible, "GetChildAtIndex");
        dbus_int32_t index = i;
        if (q.message != nullptr) dbus_message_append_args(q.message.get(), DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
        questions.push_back(std::move(q));
        asked.emplace_back(n, Fact::ChildAt);
      }
      n->kids = Node::Kids::Read;
    }
    answer(ask_together(std::move(questions)), asked);
  }

  void answer(const std::vector<Answer>& answers, const std::vector<std::pair<Node*, Fact>>& asked) {
    std::vector<Node*> by_index;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      Node& n = *asked[i].first;
      const Answer& a = answers[i];
      if (n.gone) continue;
      if (a.gone()) {
        n.gone = true;
        n.kids = Node::Kids::Read;
        continue;
      }
      switch (asked[i].second) {
        case Fact::Role:
          if (took(uint_answer(a), n.role)) continue;
          throw_for_error(a, n.acc->get(), "role");
          break;
        case Fact::Name:
          if (took(string_property_answer(a), n.name)) continue;
          throw_for_error(a, n.acc->get(), "name");
          break;
        case Fact::ChildCount:
          if (took(int_property_answer(a), n.child_count)) {
            n.child_count = std::max(*n.child_count, 0);
            continue;
          }
          throw_for_error(a, n.acc->get(), "child count");
          break;
        case Fact::NameAndCount:
          if (const auto values = properties_answer(a)) {
            const auto* name = property<std::string>(*values, "Name");
            const auto* count = property<std::int32_t>(*values, "ChildCount");
            if (name != nullptr && count != nullptr) {
              n.name = *name;
              n.child_count = std::max(*count, 0);
              continue;
            }
          }
          if (a.error_name == DBUS_ERROR_NO_REPLY) throw_for_error(a, n.acc->get(), "name and child count");
          // A program that refuses the question, or leaves either out: both
          // are asked on their own, as of every element of it from now on.
          without_all_properties_.insert(n.bus);
          continue;
        case Fact::Id:
          if (took(string_property_answer(a), n.id)) continue;
          // Toolkits older than the property have no id for anything.
          if (a.error_name == DBUS_ERROR_NO_REPLY) throw_for_error(a, n.acc->get(), "accessible id");
          n.id = std::string();
          continue;
        case Fact::Children:
          if (auto refs = refs_answer(a)) {
            for (auto& ref : *refs) {
              if (!is_null_ref(ref)) add_child(n, std::move(ref));
            }
            n.kids = Node::Kids::Read;
            continue;
          }
          if (a.unknown_method()) {
            by_index.push_back(&n);
            continue;
          }
          throw_for_error(a, n.acc->get(), "children");
          break;
        case Fact::ByRole:
          if (auto refs = refs_answer(a)) {
            for (auto& ref : *refs) {
              if (is_null_ref(ref)) continue;
              if (Node* c = add_child(n, std::move(ref))) c->by_role = true;
            }
            n.kids_by_role = true;
            n.kids = Node::Kids::Read;
            continue;
          }
          // The toolkit has no such query after all: its children are read.
          if (a.unknown_method()) continue;
          throw_for_error(a, n.acc->get(), "children by role");
          break;
        case Fact::AnyBelow:
          if (auto refs = refs_answer(a)) {
            // Nothing below can be of the type: its items are never read.
            // Only some of its children count as read (none), so that its
            // name is not taken from a label among them.
            if (refs->empty()) {
              n.kids_by_role = true;
              n.kids = Node::Kids::Read;
            }
            continue;
          }
          // Without the query (a toolkit without Collection answers with
          // one error or another), its items are read as any others.
          if (a.error_name != DBUS_ERROR_NO_REPLY) continue;
          throw_for_error(a, n.acc->get(), "elements below by role");
          break;
        case Fact::ChildAt:
          if (auto ref = ref_answer(a)) {
            if (!is_null_ref(*ref)) add_child(n, std::move(*ref));
            continue;
          }
          throw_for_error(a, n.acc->get(), "child");
          break;
      }
      // An answer without an error in another form than asked for.
      throw core::Error("the program answered a question about its elements in another form");
    }
    if (!by_index.empty()) expand_by_index(std::move(by_index));
  }

  const Element& from_;
  SearchScope& scope_;
  const Criteria& criteria_;
  const std::vector<int>& roles_;
  const bool roles_decide_type_;
  // Every element's role is read, not only those of elements asked for by
  // their roles.
  const bool roles_read_;
  // ... but after its name, where a name is looked for too, and only where
  // the name does not rule the element out.
  const bool roles_after_names_;
  std::deque<Node> nodes_;  // a deque keeps the nodes where they are
  std::unordered_map<const HeldObject*, bool> counts_memo_;
  // Bus and path of every element walked, as its node holds them.
  std::unordered_set<std::pair<std::string_view, std::string_view>, NameHash> met_;
  bool by_reads_ = false;
  Node* start_ = nullptr;
  // Programs that answered no Properties.GetAll with a name and a child count.
  std::unordered_set<std::string> without_all_properties_;
};

}  // namespace

const ProgramTree* ProgramTrees::of(AtspiAccessible* a) {
  const std::string bus = identity(a).first;
  auto found = trees_.find(bus);
  if (found == trees_.end()) found = trees_.emplace(bus, read_program_tree(a)).first;
  return found->second ? &*found->second : nullptr;
}

const ProgramTree* ProgramTrees::asked(const std::string& bus) const {
  const auto found = trees_.find(bus);
  return found != trees_.end() && found->second ? &*found->second : nullptr;
}

void search_below(const Element& from, int depth, const std::vector<Element>* shown,
                  SearchScope& scope) {
  if (scope.tally.done() || depth > scope.max_depth) return;
  try {
    SubtreeSearch search(from, depth, scope);
    if (shown != nullptr) search.take_children(*shown);
    search.run();
  } catch (const core::ElementGone&) {
    // The element searched from has gone, and nothing is below it.
  }
}

}  // namespace qv::desktop::elements
