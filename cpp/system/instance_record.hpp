#pragma once
// The single-instance record: which process loaded the package last.
//
// The record lives in a folder private to the user ($XDG_RUNTIME_DIR, else
// $XDG_CACHE_HOME/qvrpa or ~/.cache/qvrpa made 0700). It is read without
// following links and only when the user owns it; it is replaced through a
// temporary file and a rename, so a reader never sees half a record.
#include <optional>
#include <string>

namespace qv::system {

struct InstanceRecord {
  int pid = 0;
  std::string name;
};

// The folder of the record, created (0700) when missing.
std::string instance_record_folder();
// "<folder>/qvrpa_running_status.json"
std::string instance_record_path(const std::string& folder);

// None when the file is missing, not the user's, a link, empty or not a JSON
// object with an integer "pid" and a text "name".
std::optional<InstanceRecord> read_instance_record(const std::string& path);
// {"pid": <pid>, "name": "<name>"}: members in that order, ASCII with \u escapes.
void write_instance_record(const std::string& path, const InstanceRecord& record);

enum class GuardResult { Recorded, AlreadyRunning };

// The whole guard: when the record names a live process (same pid and image
// name), answers AlreadyRunning and leaves the file alone; otherwise records
// the current process and answers Recorded. `current_name` receives the
// current process's image name before the file is touched.
GuardResult check_single_instance(std::string& current_name);

}  // namespace qv::system
