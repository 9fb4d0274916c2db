#include "system/instance_record.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "core/bounded_json.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/private_folder.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "system/processes.hpp"

namespace qv::system {
namespace {

constexpr const char* kRecordName = "qvrpa_running_status.json";
// Beside the record, never removed: a lock file that goes away between one
// process's open and its lock lets the next one lock another file.
constexpr const char* kLockName = "qvrpa_running_status.lock";
// A guard holds the lock for a read and a write of a few dozen bytes; one
// held far longer is a process stopped in the middle, which must not hold
// every later start-up for ever.
constexpr double kLockWaitSeconds = 10.0;
// A record is a few dozen bytes; anything far larger is not one of ours.
constexpr std::size_t kRecordCap = 64 * 1024;

std::string error_text(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

bool is_own_directory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void write_all(int fd, const std::string& data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw core::SystemError(errno, error_text("cannot write", path, errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

// The temporary file beside the record: removed unless it became the record.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& folder) {
    std::random_device seed;
    std::uniform_int_distribution<unsigned> pick;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", pick(seed));
      std::string candidate = folder + "/." + kRecordName + "." + suffix;
      int fd = ::open(candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        fd_.reset(fd);
        path_ = std::move(candidate);
        return;
      }
      if (errno != EEXIST)
        throw core::SystemError(errno, error_text("cannot create", candidate, errno));
    }
    throw core::SystemError(EEXIST, "no free temporary name in " + folder);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  void close() {
    if (fd_.close() != 0)
      throw core::SystemError(errno, error_text("cannot write", path_, errno));
  }
  void rename_to(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0)
      throw core::SystemError(errno, error_text("cannot replace", target, errno));
    path_.clear();
  }

 private:
  core::UniqueFd fd_;
  std::string path_;
};

// The id the kernel gives this boot; empty where it cannot be read.
std::string boot_id() {
  core::UniqueFd fd(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
  auto text = fd ? core::read_all(fd.get(), 64) : std::nullopt;
  if (!text) return {};
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return *text;
}

// The guard's turn: an exclusive flock of the lock file beside the record,
// held from the read of the record to its write, so that of scripts started
// at once exactly one finds no live process named and records itself.
core::UniqueFd take_guard_turn(const std::string& folder) {
  const std::string path = folder + "/" + kLockName;
  // O_NONBLOCK: a FIFO planted in place of the lock file must not hang the
  // open; it is no regular file, and refused below.
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!fd) throw core::SystemError(errno, error_text("cannot open", path, errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
    throw core::SystemError(EPERM, "not a lock file of the user's: " + path);
  const core::Deadline deadline(kLockWaitSeconds);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) throw core::SystemError(errno, error_text("cannot lock", path, errno));
    if (deadline.expired())
      throw core::SystemError(EWOULDBLOCK, "another process has held " + path + " for too long");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return fd;
}

}  // namespace

std::string instance_record_folder() {
  if (auto runtime = core::absolute_env("XDG_RUNTIME_DIR"); runtime && is_own_directory(*runtime))
    return *runtime;
  std::string cache;
  if (auto xdg_cache = core::absolute_env("XDG_CACHE_HOME"))
    cache = *xdg_cache;
  else
    cache = core::home_folder("the single-instance record") + "/.cache";
  std::string folder = cache + "/qvrpa";
  core::make_private_folders(folder);
  core::require_private_folder(folder);
  return folder;
}

std::string instance_record_path(const std::string& folder) {
  return folder + "/" + kRecordName;
}

std::optional<InstanceRecord> read_instance_record(const std::string& path) {
  // O_NONBLOCK: a FIFO planted in place of the record must not hang the reader.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
    return std::nullopt;

  const auto text = core::read_all(fd.get(), kRecordCap);
  if (!text) return std::nullopt;

  nlohmann::json json;
  try {
    json = core::parse_bounded_json<nlohmann::json>(*text);
  } catch (const core::InvalidArgument&) {
    return std::nullopt;
  }
  if (!json.is_object()) return std::nullopt;
  auto pid = json.find("pid");
  auto name = json.find("name");
  if (pid == json.end() || name == json.end()) return std::nullopt;
  if (!pid->is_number_integer() || !name->is_string()) return std::nullopt;
  InstanceRecord record;
  if (pid->is_number_unsigned()) {
    auto value = pid->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    record.pid = static_cast<int>(value);
  } else {
    auto value = pid->get<std::int64_t>();
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    record.pid = static_cast<int>(value);
  }
  record.name = name->get<std::string>();
  if (auto start = json.find("start"); start != json.end() && start->is_number_unsigned())
    record.start = start->get<std::uint64_t>();
  if (auto boot = json.find("boot"); boot != json.end() && boot->is_string()) record.boot = boot->get<std::string>();
  return record;
}

void write_instance_record(const std::string& path, const InstanceRecord& record) {
  // Built by hand so the member order and separators stay exactly this form;
  // a name that is not UTF-8 (comm is raw bytes) is written with U+FFFD.
  const auto text_of = [](const std::string& value) {
    return nlohmann::json(value).dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
  };
  std::string text = "{\"pid\": " + std::to_string(record.pid) + ", \"name\": " + text_of(record.name);
  if (record.start) text += ", \"start\": " + std::to_string(*record.start);
  if (!record.boot.empty()) text += ", \"boot\": " + text_of(record.boot);
  text += "}";
  TemporaryFile temp(folder_of(path));
  write_all(temp.fd(), text, temp.path());
  if (::fsync(temp.fd()) != 0)
    throw core::SystemError(errno, error_text("cannot write", temp.path(), errno));
  temp.close();
  temp.rename_to(path);
}

InstanceRecord current_instance() {
  InstanceRecord current;
  // In /proc's numbers, which the record's readers look it up by: a PID
  // namespace that kept the machine's /proc numbers the process otherwise.
  current.pid = proc_pid_of_caller().value_or(static_cast<int>(::getpid()));
  auto self = image_name(current.pid);
  if (!self) throw core::SystemError(ENOENT, "cannot read the current process's image name");
  current.name = *self;
  current.start = start_ticks(current.pid);
  current.boot = boot_id();
  return current;
}

bool instance_runs(const InstanceRecord& record, const InstanceRecord& current) {
  if (record.pid == current.pid)
    return record.start && record.start == current.start && record.boot == current.boot;
  if (!is_running(record.pid, record.name)) return false;
  // A record of an older version cannot tell: its live pid and name count.
  if (!record.start) return true;
  if (!record.boot.empty() && !current.boot.empty() && record.boot != current.boot) return false;
  return start_ticks(record.pid) == record.start;
}

GuardResult check_single_instance(std::string& current_name) {
  const InstanceRecord current = current_instance();
  current_name = current.name;
  const std::string folder = instance_record_folder();
  const std::string path = instance_record_path(folder);
  const core::UniqueFd turn = take_guard_turn(folder);
  if (auto record = read_instance_record(path); record && instance_runs(*record, current))
    return GuardResult::AlreadyRunning;
  write_instance_record(path, current);
  return GuardResult::Recorded;
}

}  // namespace qv::system
