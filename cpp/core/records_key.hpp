#pragma once
// The key that seals what this user's processes record for each other on an
// X display (input/records/record_seal.hpp). Any client of the display can read and
// write those records, another user's too; the key they cannot read: it is
// random, made by the first process that needs it, and kept in a file of the
// user's own (0600) in their private state folder, where every later process
// of the user finds it, whatever runtime folder it was started with.
#include <array>
#include <optional>
#include <string>

namespace qv::core {

using RecordsKey = std::array<unsigned char, 32>;

// Read (or made) once per process, in <state home>/qvrpa. Where no private
// folder can be had (no home folder, one open to others), a key of the
// process's own: its records then are its own to read, and every other
// process's are none of its.
const RecordsKey& records_key();

// The private folder the key is kept in, where the user's processes keep
// what else they share about the records; none where the key is the
// process's own.
const std::optional<std::string>& records_folder();

// The key kept in `folder` (which the caller has made private), made there
// when missing; a file that is no such key (another length, a link, open to
// others) is replaced. core::SystemError when none can be read or made.
RecordsKey records_key_in(const std::string& folder);

}  // namespace qv::core
