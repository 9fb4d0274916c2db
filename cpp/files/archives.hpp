#pragma once
// Zip and 7z archives through the external archiver (7-Zip's command-line
// program). The password never goes on its command line: the archiver
// reads it from its standard input. "--" stands before every path, so no
// path is ever read as a switch or a list file.
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::files {

// The pack switches for an archive of type `suffix` (".zip" or ".7z", any
// case) at `level` ("fastest", "standard", "best"), after the program:
// "a", "-mmt=on", "-bso0", the type, "-p" (read from the input) when there
// is a password, the level, and for zip "-mem=AES256" with a password.
// core::InvalidArgument for another type or level.
std::vector<std::string> pack_arguments(const std::string& suffix, const std::string& level,
                                        bool password);

// Packs `sources` into a new archive at `archive` of the type of its
// suffix. The archive is made in a private folder beside `archive` and only
// then given its name: a failed run never leaves a partial archive there.
// An archive already at `archive` is replaced, never updated: it moves to
// `archive` + "-bak" (never replacing a file of that name) until the new one
// is in place, and comes back when that fails. False when the archiver
// fails, there is no source, or the swap cannot be made; core::SystemError when the archiver
// cannot be started, or when the old archive cannot be brought back.
bool compress(const std::string& program, const std::vector<std::string>& sources,
              const std::string& archive, const std::string& level, const std::string& password,
              const core::InterruptCheck& check = {});

// Has the archiver read all of `archive` with `password`; core::Error
// "Execute decompress command failed: " and its first error line when any.
void test_archive(const std::string& program, const std::string& archive,
                  const std::string& password, const core::InterruptCheck& check = {});

// Tests, then extracts `archive` into the existing folder `folder`,
// replacing files there. Returns the extracted files in the archiver's
// order, each as `folder` joined with the entry's path, and only those that
// lie inside `folder` (links resolved). core::Error "Execute decompress
// command failed: " and the error lines when the archiver reports any.
std::vector<std::string> extract_archive(const std::string& program, const std::string& archive,
                                         const std::string& folder, const std::string& password,
                                         const core::InterruptCheck& check = {});

}  // namespace qv::files
