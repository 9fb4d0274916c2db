#include "desktop/elements/command_roles.hpp"

#include <map>
#include <string>
#include <utility>

namespace qv::desktop::elements {

namespace {

// Each thread's own: a call runs on the thread that made it, and no other
// thread sees its roles.
thread_local int depth = 0;
thread_local std::map<std::pair<std::string, std::string>, int> roles;

}  // namespace

CommandRoles::CommandRoles() { ++depth; }

CommandRoles::~CommandRoles() {
  if (--depth == 0) roles.clear();
}

std::optional<int> kept_role(const char* bus_name, const char* path) {
  if (depth == 0) return std::nullopt;
  const auto it = roles.find({bus_name, path});
  if (it == roles.end()) return std::nullopt;
  return it->second;
}

void keep_role(const char* bus_name, const char* path, int role) {
  if (depth > 0) roles.emplace(std::pair<std::string, std::string>{bus_name, path}, role);
}

}  // namespace qv::desktop::elements
