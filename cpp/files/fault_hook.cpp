/*
 * Keeps a process-wide list of failures to simulate, which file operations look up by kind and
 * path before doing the real work. A rule is not used up by a match: it applies until the list is
 * cleared.
 */
#include "files/fault_hook.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "core/errors.hpp"

namespace qv::files {
namespace {

struct Rule {
  FileOp op;
  std::string target;
  int err;
};

std::mutex rules_lock;
std::vector<Rule> rules;           // guarded by rules_lock
std::atomic<bool> any_rule{false};  // spares the lock on every call of a real run

// Matches whole components only: "b.txt" fits "/a/b.txt" but not "/a/ab.txt", where the character
// before the tail is 'a'.
bool matches(const std::string& target, const std::string& path) {
  if (path == target) return true;
  return path.size() > target.size() && path[path.size() - target.size() - 1] == '/' &&
         path.compare(path.size() - target.size(), target.size(), target) == 0;
}

}  // namespace

void inject_failure(FileOp op, const std::string& target, int err) {
  std::lock_guard<std::mutex> guard(rules_lock);
  rules.push_back({op, target, err});
  any_rule = true;
}

void clear_injected_failures() {
  std::lock_guard<std::mutex> guard(rules_lock);
  rules.clear();
  any_rule = false;
}

int injected_failure(FileOp op, const std::string& path) {
  // Relaxed order is enough, as the flag only decides whether to look; the rules themselves are
  // read under the lock.
  if (!any_rule.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> guard(rules_lock);
  // With several matching rules, the one added first wins.
  for (const auto& rule : rules)
    if (rule.op == op && matches(rule.target, path)) return rule.err;
  return 0;
}

FileOp file_op_from_name(const std::string& name) {
  static const std::pair<const char*, FileOp> names[] = {
      {"unlink", FileOp::unlink}, {"rmdir", FileOp::rmdir}, {"rename", FileOp::rename},
      {"mkdir", FileOp::mkdir},   {"write", FileOp::write}, {"read", FileOp::read},
      {"list", FileOp::list},     {"sync", FileOp::sync}};
  for (const auto& [text, op] : names)
    if (name == text) return op;
  throw core::InvalidArgument("unknown file operation: " + name);
}

}  // namespace qv::files
