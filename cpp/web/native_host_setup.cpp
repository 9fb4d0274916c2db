/*
 * Sets up the browser link: a default settings file that is written once, and a native-messaging
 * manifest that is written anew on each run into every browser folder concerned. Both go through
 * write_file, whose `replace` flag makes that difference. The manifest folders come from
 * link_user_data, so they follow this process's environment.
 */
#include "web/native_host_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "web/browser_locations.hpp"
#include "web/plugin_settings.hpp"
#include "web/wire_json.hpp"

namespace qv::web {
namespace {

// The mode applies to folders made here; those that exist keep theirs.
void make_folders(const std::string& path, mode_t mode) {
  std::string part;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      part = path.substr(0, i);
      if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
        throw core::SystemError(errno, "cannot create " + part + ": " + std::strerror(errno));
    }
  }
}

// Fills a temporary file, then gives it the final name in one step, so a reader does not meet a
// half-written file. With `replace` a rename takes the place of an old file; without it, link()
// fails on an existing one, which counts as success and leaves that file as it is.
void write_file(const std::string& path, const std::string& text, mode_t mode, bool replace) {
  const std::string tmp = path + ".new" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::random_device{}() % 1000000);
  {
    core::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd) throw core::SystemError(errno, "cannot write " + path + ": " + std::strerror(errno));
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      const int err = errno;
      ::unlink(tmp.c_str());
      throw core::SystemError(err, "cannot write " + path);
    }
  }
  const int rc = replace ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str());
  // Taken before the unlink below can change errno; it has meaning only when rc is not 0.
  const int err = errno;
  // After a successful rename the temporary name is gone; after link() it is a second name that
  // has to be removed.
  if (!replace || rc != 0) ::unlink(tmp.c_str());
  if (rc != 0 && !(err == EEXIST && !replace))
    throw core::SystemError(err, "cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

void install_native_host(const std::string& host_path, const std::string& extension_id,
                         const std::optional<std::string>& user_data) {
  make_folders(plugin_folder(), 0700);
  const std::string settings = settings_path();
  write_file(settings, "[config]\nip = 127.0.0.1\nport = 49368\nzmqTimeOut = 60\n", 0600, false);

  // The browser requires the name to match the manifest's file name, and each origin to end with a
  // slash.
  Json manifest = {{"name", kHostName},
                   {"description", "qvChrome host"},
                   {"path", host_path},
                   {"type", "stdio"},
                   {"allowed_origins", Json::array({"chrome-extension://" + extension_id + "/"})}};
  const std::string text = manifest.dump(2) + "\n";
  // Where each browser looks for it: in its user-data folder, as it settles it.
  std::set<std::string> folders;
  // A set, because the folders can coincide: with CHROME_USER_DATA_DIR in effect, all three
  // browsers give the same one.
  for (const char* browser : {"chromium", "chrome", "edge"})
    folders.insert(link_user_data(browser, std::nullopt) + "/NativeMessagingHosts");
  // The key matters little here: a folder that is not empty overrides it, and an empty one gives
  // chromium's folder, which is already in the set.
  if (user_data) folders.insert(link_user_data("chromium", user_data) + "/NativeMessagingHosts");
  for (const auto& folder : folders) {
    make_folders(folder, 0700);
    write_file(folder + "/" + kHostName + ".json", text, 0644, true);
  }
}

}  // namespace qv::web
