#include "desktop/clipboard/commands.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/latin1.hpp"
#include "core/utf8.hpp"
#include "desktop/clipboard/bitmap.hpp"
#include "desktop/clipboard/formats.hpp"
#include "desktop/clipboard/owner.hpp"
#include "desktop/clipboard/reader.hpp"
#include "files/file_contents.hpp"
#include "files/piped_run.hpp"

namespace qv::desktop::clipboard {
namespace {

constexpr int kTries = 5;
constexpr double kPause = 0.1;
// How long an owner may take to answer (each INCR piece afresh).
constexpr double kAnswerSeconds = 1.0;

// The text, or none when the clipboard holds none; core::Error when the
// owner fails to answer.
std::optional<std::string> read_text(const core::InterruptCheck& check) {
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
    auto answer = read_clipboard(target, kAnswerSeconds, check);
    if (!answer) continue;
    // Owners answer in the type they have, which is not always the one asked.
    if (answer->type == "STRING") return core::latin1_to_utf8(answer->bytes);
    return core::repair_utf8(answer->bytes);
  }
  return std::nullopt;
}

}  // namespace

std::string get_text(const core::InterruptCheck& check) {
  for (int failures = 0; failures < kTries;) {
    try {
      return read_text(check).value_or(std::string());
    } catch (const core::Interrupted&) {
      throw;
    } catch (const core::Error&) {
      ++failures;
      core::interruptible_sleep(kPause, check);
    }
  }
  return {};
}

bool set_text(const std::string& text, const core::InterruptCheck& check) {
  for (int failures = 0; failures < kTries;) {
    try {
      if (take_clipboard(text_offers(text))) return true;
    } catch (const core::Interrupted&) {
      throw;
    } catch (const core::Error&) {
    }
    ++failures;
    core::interruptible_sleep(kPause, check);
  }
  return false;
}

bool save_image(const std::string& path, const core::InterruptCheck& check) {
  const std::vector<std::string> targets = clipboard_targets(kAnswerSeconds, check);
  const auto offered = [&](const std::string& name) {
    return std::find(targets.begin(), targets.end(), name) != targets.end();
  };
  std::string file;
  std::optional<core::InvalidArgument> broken;
  if (offered("image/bmp")) {
    try {
      if (auto answer = read_clipboard("image/bmp", kAnswerSeconds, check)) file = bitmap_file(dib_of(answer->bytes));
    } catch (const core::InvalidArgument& e) {
      broken = e;  // another form of the picture may still serve
    }
  }
  // Any other picture is decoded and written anew: PNG first, then the
  // other image types in the owner's order.
  std::vector<std::string> others;
  if (offered("image/png")) others.push_back("image/png");
  for (const auto& name : targets)
    if (name.rfind("image/", 0) == 0 && name != "image/png" && name != "image/bmp") others.push_back(name);
  for (std::size_t i = 0; file.empty() && i < others.size(); ++i) {
    try {
      if (auto answer = read_clipboard(others[i], kAnswerSeconds, check)) file = bitmap_file_of_picture(answer->bytes);
    } catch (const core::InvalidArgument& e) {
      if (!broken) broken = e;  // a form that is refused leaves the next one to try
    }
  }
  if (file.empty() && broken) throw *broken;
  if (file.empty()) return false;
  files::replace_file(path, file, check);
  return true;
}

bool set_image(const std::string& path) { return take_clipboard(picture_offers(path)); }

bool set_files(const std::vector<std::string>& paths, const std::string& drop_header) {
  return take_clipboard(file_offers(paths, drop_header));
}

}  // namespace qv::desktop::clipboard
