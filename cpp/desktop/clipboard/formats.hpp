#pragma once
// What the engine puts on the clipboard, target by target: the ways one text
// or one list of files is written for the programs that ask for it.
#include <memory>
#include <string>
#include <vector>

namespace qv::desktop::clipboard {

// One form of the content: the target name a program asks for, the type the
// answer carries, and the bytes (shared with transfers still running).
struct Offer {
  std::string target;
  std::string type;
  std::shared_ptr<const std::string> data;
};

// UTF8_STRING, TEXT, text/plain;charset=utf-8 and STRING (Latin-1, where
// characters beyond it become "?", as ICCCM asks of STRING).
std::vector<Offer> text_offers(const std::string& utf8);

// A file URI of an absolute path: every byte but the unreserved ones and
// "/" percent-encoded.
std::string file_uri(const std::string& absolute_path);

// The file-drop record: `header` (the caller's fixed header, whose first
// field is its own size) followed by the paths in UTF-16LE, each ended by
// NUL, and one more NUL that ends the list. The paths must be UTF-8.
std::string drop_files_record(const std::string& header, const std::vector<std::string>& paths);

// text/uri-list (RFC 2483, CR LF after each), x-special/gnome-copied-files
// (what file managers paste) and the file-drop record under
// "application/x-qv-dropfiles". Relative paths count from the current
// folder.
std::vector<Offer> file_offers(const std::vector<std::string>& paths, const std::string& drop_header);

}  // namespace qv::desktop::clipboard
