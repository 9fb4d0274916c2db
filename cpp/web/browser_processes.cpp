#include "web/browser_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "system/process_context.hpp"
#include "web/browser_locations.hpp"

namespace qv::web {
namespace {

namespace fs = std::filesystem;

bool ended(const system::ProcessInfo& p) { return p.state == 'Z' || p.state == 'X'; }

std::string canonical_text(const fs::path& path) {
  std::error_code ec;
  auto found = fs::weakly_canonical(path, ec);
  return (ec ? path.lexically_normal() : found).string();
}

// What the browser reads as its user-data switch: the last one before a
// "--" that ends the switches; an empty value counts as none.
std::optional<std::string> user_data_switch(const std::vector<std::string>& args) {
  std::optional<std::string> found;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    for (const char* prefix : {"--user-data-dir=", "-user-data-dir="}) {
      if (arg.starts_with(prefix)) {
        std::string value = arg.substr(std::char_traits<char>::length(prefix));
        found = value.empty() ? std::nullopt : std::optional<std::string>(value);
        break;
      }
    }
  }
  return found;
}

// The user-data folder a browser process runs on; none when it cannot be told.
std::optional<std::string> user_data_of(int pid, const std::string& key) {
  auto args = system::process_arguments(pid);
  if (!args) return std::nullopt;
  if (auto given = user_data_switch(*args)) {
    fs::path path(*given);
    if (path.is_relative()) {
      auto folder = system::process_folder(pid);
      if (!folder) return std::nullopt;
      path = fs::path(*folder) / path;
    }
    return canonical_text(path);
  }
  auto environment = system::process_environment(pid);
  if (!environment) return std::nullopt;
  auto config = config_home_of(system::environment_value(*environment, "XDG_CONFIG_HOME"),
                               system::environment_value(*environment, "HOME"));
  if (!config) return std::nullopt;
  return canonical_text(standard_user_data(key, *config));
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
  snapshot.user_data = canonical_text(link.user_data);
  snapshot.uid = ::getuid();
  snapshot.self = static_cast<int>(::getpid());
  for (auto& info : system::processes()) {
    ProcessFacts facts{std::move(info), std::nullopt};
    if (ours(snapshot, facts.info) && facts.info.name == link.image_name)
      facts.user_data = user_data_of(facts.info.pid, link.key);
    snapshot.processes.push_back(std::move(facts));
  }
  return snapshot;
}

std::vector<system::ProcessInfo> link_browsers(const ProcessSnapshot& snapshot, const LinkBrowser& link) {
  std::vector<system::ProcessInfo> roots;
  std::vector<system::ProcessInfo> mine;  // where the trees may reach
  for (const auto& facts : snapshot.processes) {
    const auto& p = facts.info;
    if (!ours(snapshot, p)) continue;
    mine.push_back(p);
    const bool started = link.started_pid > 0 && p.pid == link.started_pid;
    const bool on_profile = p.name == link.image_name && facts.user_data == snapshot.user_data;
    if (started || on_profile) roots.push_back(p);
  }
  return system::with_descendants(std::move(roots), mine);
}

std::vector<system::ProcessInfo> link_hosts(const ProcessSnapshot& snapshot, const LinkBrowser& link) {
  const auto browsers = link_browsers(snapshot, link);
  std::map<int, const system::ProcessInfo*> by_pid;
  for (const auto& facts : snapshot.processes) by_pid[facts.info.pid] = &facts.info;
  const auto runs_it = [&](const system::ProcessInfo& p) {
    // A live browser that is not the link's: the host is that browser's.
    return !ended(p) && !listed(browsers, p.pid) &&
           std::find(link.browser_images.begin(), link.browser_images.end(), p.name) != link.browser_images.end();
  };
  std::vector<system::ProcessInfo> hosts;
  for (const auto& facts : snapshot.processes) {
    const auto& host = facts.info;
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
