#include "system/process_context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::system {
namespace {

std::string proc_path(int pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// The NUL-separated items of a /proc file such as cmdline or environ.
std::optional<std::vector<std::string>> nul_separated(int pid, const char* entry) {
  auto text = read_proc_file(pid, entry);
  if (!text) return std::nullopt;
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < text->size()) {
    auto end = text->find('\0', start);
    if (end == std::string::npos) end = text->size();
    items.emplace_back(*text, start, end - start);
    start = end + 1;
  }
  return items;
}

}  // namespace

std::optional<std::string> read_proc_file(int pid, const char* entry) {
  core::UniqueFd fd(::open(proc_path(pid, entry).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return core::read_all(fd.get());
}

std::optional<std::string> read_proc_link(int pid, const char* entry) {
  const std::string link = proc_path(pid, entry);
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::optional<std::vector<std::string>> process_arguments(int pid) {
  return nul_separated(pid, "cmdline");
}

std::optional<std::vector<std::string>> process_environment(int pid) {
  return nul_separated(pid, "environ");
}

std::optional<std::string> environment_value(const std::vector<std::string>& entries,
                                             const std::string& name) {
  for (const auto& entry : entries)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

std::optional<std::string> process_folder(int pid) {
  return read_proc_link(pid, "cwd");
}

}  // namespace qv::system
