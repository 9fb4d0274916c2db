#include "files/file_search.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/errors.hpp"
#include "files/path_facts.hpp"
#include "files/path_rules.hpp"
#include "files/tree_walk.hpp"
#include "files/wildcard.hpp"

namespace qv::files {

void PathList::add(std::string_view folder, std::string_view name) {
  constexpr std::size_t kChunk = 1 << 20;
  const bool absolute = !name.empty() && name[0] == '/';
  const bool slash = !absolute && !folder.empty() && folder.back() != '/';
  const std::size_t size = absolute ? name.size() : folder.size() + (slash ? 1 : 0) + name.size();
  if (chunks_.empty() || chunks_.back().size() + size > chunks_.back().capacity()) {
    chunks_.emplace_back().reserve(std::max(kChunk, size));
    if (spans_.capacity() == 0) spans_.reserve(1 << 12);
  }
  std::string& text = chunks_.back();
  const std::size_t offset = text.size();
  if (!absolute) {
    text += folder;
    if (slash) text += '/';
  }
  text += name;
  spans_.push_back({chunks_.size() - 1, offset, size});
}

void PathList::append(const PathList& other) {
  for (std::size_t i = 0; i < other.size(); ++i) add({}, other[i]);
}

std::vector<std::string> PathList::to_vector() const {
  std::vector<std::string> paths;
  paths.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) paths.emplace_back((*this)[i]);
  return paths;
}

namespace {

// The matches in one folder: its files, then its sub-folders.
void add_matches(PathList& found, const Wildcard& wildcard, const std::string& folder,
                 const std::vector<WalkEntry>& entries) {
  for (const bool folders : {false, true})
    for (const auto& entry : entries)
      if (entry.is_folder == folders && wildcard.matches(entry.name)) found.add(folder, entry.name);
}

// Reading folders is the whole cost of a search, and the kernel reads
// different folders on different cores: the sub-trees of the top folder are
// searched side by side, each into its own list, and the lists joined in
// folder order, so the result is the one a single walk would give.
unsigned search_threads(std::size_t subtrees) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({subtrees, cores, 8}));
}

}  // namespace

PathList search_tree(const std::string& top, const std::string& pattern,
                     const core::InterruptCheck& check) {
  PathList found;
  // A name never holds "/", so such a pattern finds nothing.
  if (pattern.find('/') != std::string::npos) return found;
  const Wildcard wildcard(pattern);
  std::vector<WalkEntry> entries;
  try {
    entries = list_entries(top);
  } catch (const core::Error&) {
    return found;  // a top that cannot be listed is skipped like any folder
  }
  add_matches(found, wildcard, top, entries);
  std::vector<std::string> subtrees;
  for (const auto& entry : entries)
    if (entry.is_folder && !entry.is_link) subtrees.push_back(join(top, entry.name));

  std::vector<PathList> parts(subtrees.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&](const core::InterruptCheck& own_check) {
    try {
      for (std::size_t i; !stop && (i = next++) < subtrees.size();) {
        walk_tree(
            subtrees[i],
            [&](const std::string& folder, int, const std::vector<WalkEntry>& listed) {
              add_matches(parts[i], wildcard, folder, listed);
            },
            own_check);
      }
    } catch (...) {
      stop = true;
      std::lock_guard<std::mutex> guard(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  // Only the calling thread may look for Ctrl-C; the others stop when it does.
  const core::InterruptCheck caller_check = [&] {
    if (check) check();
    if (stop) throw core::Interrupted();
  };
  const core::InterruptCheck helper_check = [&] {
    if (stop) throw core::Interrupted();
  };
  {
    std::vector<std::jthread> helpers;
    const unsigned threads = search_threads(subtrees.size());
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&] { work(helper_check); });
    work(caller_check);
  }
  if (failure) std::rethrow_exception(failure);
  for (const auto& part : parts) found.append(part);
  return found;
}

namespace {

// Names in `folder` matching `pattern`; hidden names only for a hidden
// pattern; only folders when `folders_only`. A folder that cannot be listed
// gives nothing.
std::vector<std::string> matching_names(const std::string& folder, const std::string& pattern,
                                        bool folders_only) {
  std::vector<std::string> names;
  std::vector<WalkEntry> entries;
  try {
    entries = list_entries(folder.empty() ? "." : folder);
  } catch (const core::Error&) {
    return names;
  }
  const Wildcard wildcard(pattern);
  const bool hidden = !pattern.empty() && pattern[0] == '.';
  for (auto& entry : entries) {
    if (folders_only && !entry.is_folder) continue;
    if (!hidden && entry.name[0] == '.') continue;
    if (wildcard.matches(entry.name)) names.push_back(std::move(entry.name));
  }
  return names;
}

std::vector<std::string> expand(const std::string& pattern, bool folders_only) {
  const auto [folder, name] = split(pattern);
  std::vector<std::string> out;
  if (!has_wildcards(pattern)) {
    if (name.empty() ? kind_of(folder) == Kind::folder : exists_as_entry(pattern))
      out.push_back(pattern);
    return out;
  }
  if (folder.empty()) return matching_names(folder, name, folders_only);
  std::vector<std::string> folders;
  if (folder != pattern && has_wildcards(folder)) folders = expand(folder, true);
  else folders.push_back(folder);
  for (const auto& f : folders) {
    if (has_wildcards(name)) {
      for (const auto& n : matching_names(f, name, folders_only)) out.push_back(join(f, n));
    } else if (name.empty() ? kind_of(f) == Kind::folder : exists_as_entry(join(f, name))) {
      out.push_back(join(f, name));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> expand_pattern(const std::string& pattern) {
  if (pattern.find('\0') != std::string::npos) return {};
  return expand(pattern, false);
}

}  // namespace qv::files
