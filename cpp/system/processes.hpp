#pragma once
// Processes from /proc: image names the way scripts know them, and ending
// processes by image name. Never a shell.
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::system {

struct ProcessInfo {
  int pid = 0;
  unsigned uid = 0;  // real user id
  std::string name;  // image name, see image_name()
  int ppid = 0;      // parent process id
  char state = '?';  // the kernel's state letter: R, S, D, T, t, Z, X, I...
  // When it started, in clock ticks after boot: a pid is used again once its
  // process has gone, and this tells the process listed from the next one.
  // 0 where the list left it unread (processes()): the functions below that
  // signal or wait read it for their own set only, and take a process whose
  // pid is then held by one that started after the listing as gone.
  unsigned long long start_ticks = 0;
  unsigned long long listed_at = 0;  // when processes() listed it, ticks after boot
};

// The image name of a process: its comm; when comm is cut at the kernel's 15
// characters, the base name of argv[0] (or of its executable) that comm
// begins. None when the process does not exist.
std::optional<std::string> image_name(int pid);
// The caller's pid as /proc numbers it: getpid() where /proc belongs to the
// caller's PID namespace; in a namespace that kept the machine's /proc, the
// machine's number of it, under which /proc holds its name and start. None
// where /proc has no entry for the caller.
std::optional<int> proc_pid_of_caller();
// Every process, its start left unread (reading it costs a file a process).
std::vector<ProcessInfo> processes();
bool is_running(int pid, const std::string& name);  // exact name, case counts

// Ends (SIGKILL) every process of exactly this image name that belongs to the
// current user, but those that no command ends (protected_processes.hpp),
// which are left alone. Returns how many were signalled.
int kill_by_image_name(const std::string& name);

// What scripts name a process by: a process id, or an image name compared
// whole and without regard to ASCII letter case (no wildcards).
struct ProcessTarget {
  int pid = 0;       // used when above 0
  std::string name;  // used when pid is 0
};

// The state filter of a query. Running: runnable or sleeping (R, S, I);
// Suspended: stopped or traced (T, t); NotResponding: in an uninterruptible
// wait (D); Unknown: any other live state. Ended processes (zombies) never
// match.
enum class ProcessStatus { Any = 0, Running = 1, Suspended = 2, NotResponding = 3, Unknown = 4 };

// The live processes that match, every user's. A pid target reads only that
// process (a thread's id matches nothing); a name target reads each
// process's comm first and the rest only for candidates.
std::vector<ProcessInfo> find_processes(const ProcessTarget& target, ProcessStatus status);

// Ends (SIGKILL) every live match and every process below each of them.
// Processes that refuse the signal (another user's, without the right) are
// left alone. Returns how many were signalled. Processes that no command
// ends (init, the caller or a process it runs under: protected_processes.hpp)
// are spared where they match a name, with what runs below them; a pid
// target that names one is refused: nothing is signalled and
// core::InvalidArgument says which. Every function below that ends a set of
// processes refuses the same way, and signals nothing where /proc numbers
// processes otherwise than the caller (a PID namespace that kept the
// machine's /proc).
int kill_process_tree(const ProcessTarget& target);

// Asks the top of each match's tree to end (SIGTERM), so that a program can
// save its data and clean up after itself, and waits up to `grace_seconds`
// for the whole tree to be gone. True when it is; what is left is the
// caller's to kill.
bool terminate_process_tree(const ProcessTarget& target, double grace_seconds, const core::InterruptCheck& check);

// `roots` followed by every process of `all` below one of them, through the
// parent links.
std::vector<ProcessInfo> with_descendants(std::vector<ProcessInfo> roots, const std::vector<ProcessInfo>& all);

// The functions below signal a process of a list only while its pid still
// names the process that was listed (same start), and count a pid that a new
// process took as gone: a program that ends during a grace period must not
// have its pid's next owner killed in its place.

// SIGKILL to each process of `set`. Returns how many were signalled.
int kill_processes(const std::vector<ProcessInfo>& set);

// SIGTERM to the tops of `set` (those whose parent is not in it), then waits
// up to `grace_seconds` for all of it to be gone. True when all is gone.
bool terminate_processes(const std::vector<ProcessInfo>& set, double grace_seconds,
                         const core::InterruptCheck& check);

// Waits up to `seconds` for every process of `set` to be gone (ended or a
// zombie). Processes that refuse our signals are not waited for.
bool wait_until_gone(const std::vector<ProcessInfo>& set, double seconds, const core::InterruptCheck& check);

// Ends `set`: its tops are asked to end and get `grace_seconds` (see
// terminate_processes), what is left is killed and waited for up to
// `wait_seconds`. True when all of it is gone.
bool end_processes(const std::vector<ProcessInfo>& set, double grace_seconds, double wait_seconds,
                   const core::InterruptCheck& check);

// Seconds since the epoch at which the system started (/proc/stat btime).
double boot_time();

// When process `pid` started, in clock ticks after boot; none when it is gone.
std::optional<unsigned long long> start_ticks(int pid);

// Seconds since the epoch at which process `pid` started, by the clock as it
// is set now (never later than the start: the boot time is read in whole
// seconds); none when it is gone.
std::optional<double> start_time(int pid);

}  // namespace qv::system
