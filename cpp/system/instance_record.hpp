#pragma once
// The single-instance record: which process loaded the package last.
//
// The record lives in a folder private to the user ($XDG_RUNTIME_DIR, else
// $XDG_CACHE_HOME/qvrpa or ~/.cache/qvrpa made 0700). It is read without
// following links and only when the user owns it; it is replaced through a
// temporary file and a rename, so a reader never sees half a record. The
// guard reads and writes it under an exclusive flock of the lock file beside
// it (qvrpa_running_status.lock, 0600, never followed as a link), so that
// scripts started at once take their turns at it.
#include <optional>
#include <string>

namespace qv::system {

struct InstanceRecord {
  int pid = 0;
  std::string name;
  // When the process started, in clock ticks after boot, and the boot's id:
  // pids are used again (in a PID namespace every run gets the same small
  // ones), and these tell the process recorded from a later one with its
  // pid. A record of an older version has neither.
  std::optional<unsigned long long> start;
  std::string boot;
};

// The folder of the record, created (0700) when missing.
std::string instance_record_folder();
// "<folder>/qvrpa_running_status.json"
std::string instance_record_path(const std::string& folder);

// None when the file is missing, not the user's, a link, empty or not a JSON
// object with an integer "pid" and a text "name". "start" (a non-negative
// integer) and "boot" (a text) are read when they are there.
std::optional<InstanceRecord> read_instance_record(const std::string& path);
// {"pid": <pid>, "name": "<name>", "start": <ticks>, "boot": "<id>"}: members
// in that order, ASCII with \u escapes; the last two only where known.
void write_instance_record(const std::string& path, const InstanceRecord& record);

// The current process as the record names it (its pid as /proc numbers it).
InstanceRecord current_instance();

// Whether `record` names a process that still runs: same pid and image name,
// and, where the record has them, the same start in the same boot. A record
// that names the current process was written by it only where its start is
// the current process's (a second import in the process); one without a
// start that names the current pid was left by an earlier process.
bool instance_runs(const InstanceRecord& record, const InstanceRecord& current);

enum class GuardResult { Recorded, AlreadyRunning };

// The whole guard: when the record names a process that still runs
// (instance_runs), answers AlreadyRunning and leaves the file alone;
// otherwise records the current process and answers Recorded: the read and
// the write in one turn of the lock file, so that of any number of scripts
// started at once exactly one is recorded, and the others find it running.
// A turn held for 10 s (a process stopped in the middle) raises
// core::SystemError, as any other failure. `current_name` receives the
// current process's image name before the file is touched.
GuardResult check_single_instance(std::string& current_name);

}  // namespace qv::system
