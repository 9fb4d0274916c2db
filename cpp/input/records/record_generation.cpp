#include "input/records/record_generation.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/private_folder.hpp"
#include "core/records_key.hpp"
#include "core/unique_fd.hpp"
#include "desktop/x11/display.hpp"

namespace qv::input {

using desktop::x11::display_of;

namespace {

struct CharsFree {
  void operator()(gchar* p) const { g_free(p); }
};

// The file of a record on a display: named by a digest, so that any display
// name makes a file name.
std::string file_of(const std::string& folder, Display* dpy, std::string_view record) {
  const char* name = DisplayString(dpy);
  std::string what = display_of(name != nullptr ? name : "");
  what += '\0';
  what += record;
  const std::unique_ptr<gchar, CharsFree> digest(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(what.data()), what.size()));
  return folder + "/" + std::string(digest.get(), 32);
}

std::optional<std::string> generations_folder() {
  const auto& records = core::records_folder();
  if (!records) return std::nullopt;
  static const std::optional<std::string> folder = [&]() -> std::optional<std::string> {
    try {
      const std::string f = *records + "/generations";
      core::make_private_folders(f);
      core::require_private_folder(f);
      return f;
    } catch (const core::Error&) {
      return std::nullopt;
    }
  }();
  return folder;
}

// Where the key is the process's own, nobody else reads its records. Guarded
// by the display lock, which every caller holds.
std::map<std::pair<std::string, std::string>, std::uint32_t>& in_process() {
  static auto* kept = new std::map<std::pair<std::string, std::string>, std::uint32_t>();
  return *kept;
}

std::pair<std::string, std::string> in_process_key(Display* dpy, std::string_view record) {
  const char* name = DisplayString(dpy);
  return {display_of(name != nullptr ? name : ""), std::string(record)};
}

}  // namespace

std::uint32_t last_generation(Display* dpy, std::string_view record) {
  const auto folder = generations_folder();
  if (!folder) {
    const auto& kept = in_process();
    auto it = kept.find(in_process_key(dpy, record));
    return it == kept.end() ? 0 : it->second;
  }
  core::UniqueFd fd(::open(file_of(*folder, dpy, record).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  unsigned char bytes[4] = {};
  if (!fd || ::pread(fd.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void note_generation(Display* dpy, std::string_view record, std::uint32_t generation) {
  const auto folder = generations_folder();
  if (!folder) {
    in_process()[in_process_key(dpy, record)] = generation;
    return;
  }
  core::UniqueFd fd(
      ::open(file_of(*folder, dpy, record).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  const unsigned char bytes[4] = {static_cast<unsigned char>(generation), static_cast<unsigned char>(generation >> 8),
                                  static_cast<unsigned char>(generation >> 16),
                                  static_cast<unsigned char>(generation >> 24)};
  // Where it cannot be noted, a copy of the part that this write replaced
  // still counts: no worse than without generations.
  if (fd) (void)!::pwrite(fd.get(), bytes, sizeof bytes, 0);
}

}  // namespace qv::input
