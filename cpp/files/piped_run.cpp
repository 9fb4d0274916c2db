/*
 * Starts the program with its three standard streams tied to a socket and two pipes, then serves
 * all of them from one poll loop, so neither side can block the other with a full buffer. The loop
 * lasts until both output streams have ended; only then is the child waited for and the collected
 * text cut into lines. A guard object owns the process from the moment it starts, so an exception
 * from the loop or from the caller's check still ends it.
 */
#include "files/piped_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "core/spawn_setup.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

extern char** environ;

namespace qv::files {
namespace {

// Ends and reaps the child on every way out unless it was waited for.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process; clearing it keeps the destructor from
    // killing that one.
    pid_ = -1;
    return core::exit_code_of(status);
  }

 private:
  pid_t pid_;
};

// Works on the complete text, so a character split between two reads is whole again before it is
// decoded. " a\r\n\nb" gives "a" and "b".
void split_lines(const std::string& text, std::vector<std::string>& lines) {
  static const char* blanks = " \t\r\n\v\f";
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(blanks);
    lines.push_back(core::repair_utf8(line.substr(first, last - first + 1)));
  }
}

}  // namespace

PipedRun run_piped(const std::vector<std::string>& argv, const std::string& input,
                   const core::InterruptCheck& check) {
  if (argv.empty()) throw core::InvalidArgument("no program to run");
  for (const auto& arg : argv)
    if (arg.find('\0') != std::string::npos) throw core::InvalidArgument("embedded null byte");

  // The input goes over a socket: a child that ends without reading it
  // makes send() fail with EPIPE (MSG_NOSIGNAL) instead of killing us.
  int sv[2], out_pipe[2], err_pipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw core::SystemError(errno, std::string("cannot make a pipe: ") + std::strerror(errno));
  // Each pair gets its owners before the next call that can fail, so a throw further down leaks no
  // descriptor.
  core::UniqueFd in_parent(sv[0]), in_child(sv[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw core::SystemError(errno, std::string("cannot make a pipe: ") + std::strerror(errno));
  core::UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw core::SystemError(errno, std::string("cannot make a pipe: ") + std::strerror(errno));
  core::UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  std::vector<char*> args;
  // The pointers lead into the strings of `argv`, which must stay unchanged until the spawn is
  // done.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  {
    core::SpawnSetup setup;
    setup.redirect(in_child.get(), 0);
    setup.redirect(out_write.get(), 1);
    setup.redirect(err_write.get(), 2);
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, args.front(), setup.actions(), setup.attr(), args.data(), environ);
    if (rc != 0)
      throw core::SystemError(rc, std::string(std::strerror(rc)) + ": '" + argv.front() + "'");
  }
  Child child(pid);
  // The parent's copies of the child's ends must go: while a write end stays open here, the reads
  // below never meet the end of the stream and the loop would not finish.
  in_child.reset();
  out_write.reset();
  err_write.reset();

  std::string out_text, err_text;
  std::size_t sent = 0;
  // The loop polls the socket only while bytes are left to send, so with no input the end must be
  // signalled here or a reading child would wait forever.
  if (input.empty()) ::shutdown(in_parent.get(), SHUT_WR);
  while (out_read || err_read) {
    pollfd fds[3];
    nfds_t n = 0;
    // Remembers what each slot stands for, since closed streams are left out and the positions
    // shift: 0 is the input, 1 the output, 2 the error stream.
    int which[3];
    if (out_read) fds[n] = {out_read.get(), POLLIN, 0}, which[n++] = 1;
    if (err_read) fds[n] = {err_read.get(), POLLIN, 0}, which[n++] = 2;
    if (in_parent && sent < input.size()) fds[n] = {in_parent.get(), POLLOUT, 0}, which[n++] = 0;
    // The 100 ms limit lets `check` run even while the child is silent.
    const int ready = ::poll(fds, n, 100);
    if (ready < 0 && errno != EINTR)
      throw core::SystemError(errno, std::string("cannot wait for the program: ") + std::strerror(errno));
    if (check) check();
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (which[i] == 0) {
        // MSG_DONTWAIT keeps a full socket from blocking this thread while the child itself waits
        // for its output to be read.
        const ssize_t k = ::send(in_parent.get(), input.data() + sent, input.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) sent += static_cast<std::size_t>(k);
        if ((k < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
          ::shutdown(in_parent.get(), SHUT_WR);
          // After a failed send the rest of the input is dropped without an error: counting it as
          // sent takes the socket out of the poll, and the child's output is still read to its
          // end.
          sent = input.size();
        }
        continue;
      }
      core::UniqueFd& fd = which[i] == 1 ? out_read : err_read;
      std::string& text = which[i] == 1 ? out_text : err_text;
      char buf[16384];
      const ssize_t k = ::read(fd.get(), buf, sizeof buf);
      if (k > 0) text.append(buf, static_cast<std::size_t>(k));
      else if (k == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
    }
  }
  PipedRun result;
  result.exit_code = child.wait();
  split_lines(out_text, result.out);
  split_lines(err_text, result.err);
  return result;
}

}  // namespace qv::files
