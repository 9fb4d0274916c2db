#include "web/browser_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "web/profile_files.hpp"

namespace qv::web {
namespace {

bool ended(const system::ProcessInfo& p) { return p.state == 'Z' || p.state == 'X'; }

// How far the clock may have been set forward while a browser ran, after it
// made its lock: its start, read now, would seem that much later.
constexpr double kClockSteps = 10;

// The process that holds the lock of the link's user-data folder: the one
// the lock names, when the lock is the current user's and was made after
// that process started. A lock left behind by a browser that died (killed,
// crashed, the machine reset) names a pid that may since have passed to
// another browser, and a link that another user placed names whatever they
// chose.
int lock_holder(const std::string& user_data_folder, unsigned uid) {
  const auto lock = instance_lock(user_data_folder);
  if (!lock || lock->owner != uid) return 0;
  const auto started = system::start_time(lock->pid);
  return started && *started <= lock->made + kClockSteps ? lock->pid : 0;
}

bool ours(const ProcessSnapshot& snapshot, const system::ProcessInfo& p) {
  return p.uid == snapshot.uid && p.pid != snapshot.self && !ended(p);
}

bool listed(const std::vector<system::ProcessInfo>& set, int pid) {
  return std::any_of(set.begin(), set.end(), [pid](const system::ProcessInfo& p) { return p.pid == pid; });
}

}  // namespace

ProcessSnapshot take_snapshot(const LinkBrowser& link) {
  ProcessSnapshot snapshot;
  snapshot.processes = system::processes();
  snapshot.uid = ::getuid();
  // A link without a folder (none could be told) has only its started browser.
  if (!link.user_data.empty()) snapshot.lock_owner = lock_holder(link.user_data, snapshot.uid);
  snapshot.self = static_cast<int>(::getpid());
  return snapshot;
}

std::vector<system::ProcessInfo> link_browsers(const ProcessSnapshot& snapshot, const LinkBrowser& link) {
  std::vector<system::ProcessInfo> roots;
  std::vector<system::ProcessInfo> mine;  // where the trees may reach
  for (const auto& p : snapshot.processes) {
    if (!ours(snapshot, p)) continue;
    mine.push_back(p);
    const bool started = link.started_pid > 0 && p.pid == link.started_pid;
    const bool on_profile = snapshot.lock_owner > 0 && p.pid == snapshot.lock_owner && p.name == link.image_name;
    if (started || on_profile) roots.push_back(p);
  }
  return system::with_descendants(std::move(roots), mine);
}

std::vector<system::ProcessInfo> link_hosts(const ProcessSnapshot& snapshot, const LinkBrowser& link) {
  const auto browsers = link_browsers(snapshot, link);
  std::map<int, const system::ProcessInfo*> by_pid;
  for (const auto& p : snapshot.processes) by_pid[p.pid] = &p;
  const auto runs_it = [&](const system::ProcessInfo& p) {
    // A live browser that is not the link's: the host is that browser's.
    return !ended(p) && !listed(browsers, p.pid) &&
           std::find(link.browser_images.begin(), link.browser_images.end(), p.name) != link.browser_images.end();
  };
  std::vector<system::ProcessInfo> hosts;
  for (const auto& host : snapshot.processes) {
    if (!ours(snapshot, host) || host.name != link.host_image) continue;
    bool others = false;
    int parent = host.ppid;
    for (std::size_t depth = 0; parent > 0 && depth < by_pid.size() && !others; ++depth) {
      auto found = by_pid.find(parent);
      if (found == by_pid.end()) break;
      others = runs_it(*found->second);
      parent = found->second->ppid;
    }
    if (!others) hosts.push_back(host);
  }
  return hosts;
}

}  // namespace qv::web
