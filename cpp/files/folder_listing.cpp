/*
 * Lists one folder without descending, and turns the text name of a listing kind into its enum
 * value.
 */
#include "files/folder_listing.hpp"

#include "core/errors.hpp"
#include "files/path_facts.hpp"
#include "files/tree_walk.hpp"

namespace qv::files {

std::vector<std::string> list_folder(const std::string& folder, Listing which, bool with_path) {
  std::vector<std::string> result;
  if (kind_of(folder) != Kind::folder) return result;
  const bool root = folder.find_first_not_of('/') == std::string::npos;
  // "/usr" gives "/usr/bin" and "/" gives "/bin", but "/usr/" gives "/usr//bin", as only an
  // all-slash path counts as root.
  const std::string prefix = root ? folder : folder + "/";
  for (auto& entry : list_entries(folder)) {
    // An entry that is neither file nor folder fails both tests, even for files_and_folders.
    const bool wanted = (entry.is_file && which != Listing::folders) ||
                        (entry.is_folder && which != Listing::files);
    if (wanted) result.push_back(with_path ? prefix + entry.name : std::move(entry.name));
  }
  return result;
}

Listing listing_from_name(const std::string& name) {
  if (name == "fileandfolder") return Listing::files_and_folders;
  if (name == "file") return Listing::files;
  if (name == "folder") return Listing::folders;
  throw core::InvalidArgument("unknown listing: " + name);
}

}  // namespace qv::files
