#include "desktop/elements/command_roles.hpp"

#include <map>

namespace qv::desktop::elements {

namespace {

// Each thread's own: a call runs on the thread that made it, and no other
// thread sees its roles.
thread_local int depth = 0;
thread_local std::map<ObjectPath, int> roles;

}  // namespace

CommandRoles::CommandRoles() { ++depth; }

CommandRoles::~CommandRoles() {
  if (--depth == 0) roles.clear();
}

std::optional<int> kept_role(const ObjectPath& object) {
  if (depth == 0) return std::nullopt;
  const auto it = roles.find(object);
  if (it == roles.end()) return std::nullopt;
  return it->second;
}

void keep_role(const ObjectPath& object, int role) {
  if (depth > 0) roles.emplace(object, role);
}

}  // namespace qv::desktop::elements
