#include "sheet/office.hpp"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/errors.hpp"
#include "core/spawn_setup.hpp"
#include "sheet/file_urls.hpp"
#include "sheet/lock_files.hpp"
#include "sheet/office_settings.hpp"
#include "sheet/open_refusal.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"
#include "system/processes.hpp"

extern char** environ;

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr const char* kOfficeProgram = "/usr/lib/libreoffice/program/soffice.bin";
constexpr const char* kFundamentalRc = "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc";

std::mutex registry_mutex;
std::vector<std::weak_ptr<Office>> registry;  // guarded by registry_mutex

// The process's own UNO runtime, made once: it only hosts the bridges.
Reference<css::uno::XComponentContext> local_context() {
  static std::once_flag once;
  // Never released: tearing the UNO runtime down while the process exits
  // races with the bridges' own threads.
  static Reference<css::uno::XComponentContext>* context = nullptr;
  std::call_once(once, [] {
    ::setenv("URE_BOOTSTRAP", kFundamentalRc, 0);
    context = new Reference<css::uno::XComponentContext>(uno_guard(
        "the UNO runtime could not start", [] { return cppu::defaultBootstrap_InitialComponentContext(); }));
  });
  return *context;
}

std::string unique_pipe_name() {
  static std::atomic<unsigned> counter{0};
  char random[9];
  unsigned seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&random));
  std::snprintf(random, sizeof random, "%08x", seed ^ static_cast<unsigned>(::time(nullptr)) ^ (counter * 2654435761u));
  return "qvsheet_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + random;
}

// The office keeps its own temporary files inside the profile too: an office
// that was killed leaves nothing behind once the profile is removed.
std::string temp_folder_of(const std::string& profile) { return profile + "/temp"; }

std::string make_profile_folder() {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvsheet-profile.XXXXXX";
  if (!::mkdtemp(pattern.data())) throw core::SystemError(errno, "cannot make the office profile folder");
  if (::mkdir(temp_folder_of(pattern).c_str(), 0700) != 0) {
    int error = errno;
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    throw core::SystemError(error, "cannot make the office profile folder");
  }
  try {
    write_office_settings(pattern);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    throw;
  }
  return pattern;
}

// Our environment with the office's temporary folder in place of ours.
std::vector<std::string> office_environment(const std::string& profile) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
  env.push_back("TMPDIR=" + temp_folder_of(profile));
  return env;
}

pid_t spawn_office(const std::string& profile, const std::string& pipe) {
  std::vector<std::string> args = {
      kOfficeProgram, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
      "--nolockcheck", "-env:UserInstallation=" + path_to_url(profile),
      "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = office_environment(profile);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A session of its own: a Ctrl-C meant for the script does not reach it.
  core::SpawnSetup setup(/*new_session=*/true);
  setup.input_from_null();
  setup.output_to_null();
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, kOfficeProgram, setup.actions(), setup.attr(), argv.data(), envp.data());
  if (rc != 0) throw core::SystemError(rc, std::string("cannot start the spreadsheet application: ") + std::strerror(rc));
  return pid;
}

// The office ends with this status after it made a new profile, asking to
// be started again (its launcher would do so).
constexpr int kRestartStatus = 81;

enum class ChildState { Running, Restart, Ended };

// Whether our child `pid` has ended or is ending: killed, its main thread
// is a zombie while its other threads still end. An ended child is reaped.
bool process_ended(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) return true;
  if (r == 0) return system::find_processes({pid, ""}, system::ProcessStatus::Any).empty();
  // Reaped elsewhere (SIGCHLD ignored by the script): ask the kernel.
  return errno == ECHILD && ::kill(pid, 0) != 0;
}

ChildState child_state(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return ChildState::Running;
  if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) == kRestartStatus) return ChildState::Restart;
  return ChildState::Ended;
}

// A document loaded from `url`, kept only when it is a spreadsheet. The
// office answers a refused file (or a wrong password) with no document or
// with an exception whose text ("type detection failed", "General Error")
// tells a script less than the refusal does.
Reference<css::lang::XComponent> load_spreadsheet(const Reference<css::frame::XDesktop2>& desk, const std::string& url,
                                                  const std::vector<css::beans::PropertyValue>& props) {
  Reference<css::lang::XComponent> doc;
  try {
    doc = desk->loadComponentFromURL(
        to_ou(url), "_blank", 0,
        css::uno::Sequence<css::beans::PropertyValue>(props.data(), static_cast<sal_Int32>(props.size())));
    if (doc.is() && !Reference<css::sheet::XSpreadsheetDocument>(doc, css::uno::UNO_QUERY).is()) {
      auto other = std::move(doc);
      doc.clear();
      detail::close_document(other);
    }
  } catch (const css::uno::Exception&) {
    doc.clear();
  }
  return doc;
}

std::vector<css::beans::PropertyValue> with_filter(std::vector<css::beans::PropertyValue> props, const std::string& filter,
                                                   const std::string& options = {}) {
  auto add = [&](const char* name, const std::string& value) {
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value <<= to_ou(value);
    props.push_back(p);
  };
  if (!filter.empty()) add("FilterName", filter);
  if (!options.empty()) add("FilterOptions", options);
  return props;
}

std::vector<css::beans::PropertyValue> with_text_filter(const std::vector<css::beans::PropertyValue>& props,
                                                        const std::string& options) {
  return with_filter(props, kTextFilter, options);
}

// The import filter the office read a document with.
std::string filter_of(const Reference<css::lang::XComponent>& doc) {
  return uno_guard("the workbook's format could not be read", [&] {
    Reference<css::frame::XModel> model(doc, UNO_QUERY_THROW);
    for (const auto& arg : model->getArgs())
      if (arg.Name == "FilterName") {
        rtl::OUString name;
        arg.Value >>= name;
        return from_ou(name);
      }
    return std::string();
  });
}

}  // namespace

std::shared_ptr<Office> Office::start(const core::InterruptCheck& check, double timeout_seconds) {
  auto local = local_context();
  std::shared_ptr<Office> office(new Office());
  office->profile_ = make_profile_folder();
  std::string pipe = unique_pipe_name();
  office->pid_ = spawn_office(office->profile_, pipe);

  auto resolver = css::bridge::UnoUrlResolver::create(local);
  rtl::OUString url = to_ou("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
  core::Deadline deadline(timeout_seconds);
  int restarts = 0;
  for (;;) {
    try {
      Reference<css::uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
      office->context_ = remote;
      office->desktop_ = css::frame::Desktop::create(remote);
      break;
    } catch (const css::connection::NoConnectException&) {
    } catch (const css::uno::Exception& e) {
      office->end_process(false);
      throw core::Error("the spreadsheet application did not answer: " + from_ou(e.Message));
    }
    switch (child_state(office->pid_)) {
      case ChildState::Running: break;
      case ChildState::Restart:
        if (restarts++ < 3) {
          office->pid_ = spawn_office(office->profile_, pipe);
          break;
        }
        [[fallthrough]];
      case ChildState::Ended:
        office->pid_ = -1;
        office->end_process(false);
        throw core::Error("the spreadsheet application ended while starting");
    }
    if (deadline.expired()) {
      office->end_process(false);
      throw core::Error("the spreadsheet application did not start in time");
    }
    try {
      core::interruptible_sleep(0.1, check);
    } catch (...) {
      office->end_process(false);
      throw;
    }
  }
  std::lock_guard lock(registry_mutex);
  registry.push_back(office);
  return office;
}

Office::~Office() { quit(); }

Reference<css::uno::XComponentContext> Office::context() const {
  std::lock_guard lock(mutex_);
  if (!context_.is()) throw OfficeQuit();
  return context_;
}

Reference<css::frame::XDesktop2> Office::desktop() const {
  std::lock_guard lock(mutex_);
  if (!desktop_.is()) throw OfficeQuit();
  return desktop_;
}

bool Office::running() {
  std::lock_guard lock(mutex_);
  if (!desktop_.is()) return false;
  if (pid_ > 0 && process_ended(pid_)) {
    // It died under us: nothing of it is of use any more.
    end_process_locked(true);
    return false;
  }
  return true;
}

std::shared_ptr<Workbook> Office::adopt(const Reference<css::lang::XComponent>& doc) {
  auto book = std::make_shared<Workbook>(shared_from_this(), doc);
  std::lock_guard lock(mutex_);
  books_.push_back(book);
  return book;
}

std::shared_ptr<Workbook> Office::open(const std::string& path, const std::string& password) {
  auto desk = desktop();
  const bool text_format = !csv_filter_for(path).empty();
  // The office makes a new document of an empty file. An empty text file is
  // an empty table; in any other format it holds no workbook at all.
  std::error_code ec;
  if (!text_format && std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
    throw open_refusal(path, !password.empty());
  std::vector<css::beans::PropertyValue> props;
  auto add = [&](const char* name, const css::uno::Any& value) {
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    props.push_back(p);
  };
  add("Hidden", css::uno::Any(true));
  // The document's own macros never run by themselves; only an explicit
  // macro call does (see Workbook::run_macro).
  add("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE));
  if (!password.empty()) add("Password", css::uno::Any(to_ou(password)));
  const std::string url = path_to_url(path);
  // The format the extension names first: left to guess, the office takes a
  // damaged workbook for text.
  const std::string filter = open_filter_for(path);
  Reference<css::lang::XComponent> doc = load_spreadsheet(
      desk, url, text_format ? with_text_filter(props, csv_filter_options()) : with_filter(props, filter));
  // Files go by other names than their format: report systems save HTML
  // tables and tab-separated text as .xls, people rename .xlsx files. The
  // office's own type detection reads those; its reading stands when it is
  // a spreadsheet. Text under a workbook's name is tab-separated, as the
  // other applications save and read it; binary bytes read as text are a
  // damaged or foreign file, not a table.
  if (!doc.is() && !filter.empty() && !text_format) {
    doc = load_spreadsheet(desk, url, props);
    if (doc.is() && filter_of(doc) == kTextFilter) {
      auto guessed = std::exchange(doc, {});
      detail::close_document(guessed);
      if (is_text_file(path)) doc = load_spreadsheet(desk, url, with_text_filter(props, tsv_filter_options()));
    }
  }
  // The message names the path only, never the password.
  if (!doc.is()) throw open_refusal(path, !password.empty());
  auto book = adopt(doc);
  track_file(url);
  return book;
}

void Office::track_file(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (std::find(book_files_.begin(), book_files_.end(), url) == book_files_.end()) book_files_.push_back(url);
}

std::shared_ptr<Workbook> Office::create() {
  auto desk = desktop();
  Reference<css::lang::XComponent> doc = uno_guard("a new workbook could not be made", [&] {
    css::uno::Sequence<css::beans::PropertyValue> props(1);
    props[0].Name = "Hidden";
    props[0].Value <<= true;
    return desk->loadComponentFromURL("private:factory/scalc", "_blank", 0, props);
  });
  if (!doc.is()) throw core::Error("a new workbook could not be made");
  return adopt(doc);
}

std::vector<std::shared_ptr<Workbook>> Office::workbooks() {
  std::vector<std::shared_ptr<Workbook>> open;
  std::lock_guard lock(mutex_);
  for (auto& weak : books_)
    if (auto book = weak.lock(); book && book->is_open()) open.push_back(book);
  return open;
}

std::vector<std::shared_ptr<Office>> Office::all() {
  std::vector<std::shared_ptr<Office>> offices;
  std::lock_guard lock(registry_mutex);
  for (auto& weak : registry)
    if (auto office = weak.lock(); office && office->running()) offices.push_back(office);
  return offices;
}

void Office::quit() {
  Reference<css::frame::XDesktop2> desk;
  {
    std::lock_guard lock(mutex_);
    desk = desktop_;
  }
  if (desk.is()) {
    try {
      desk->terminate();
    } catch (const css::uno::Exception&) {
      // The bridge goes down while the office ends: expected.
    }
  }
  end_process(true);
}

void Office::end_process(bool grace) {
  std::lock_guard lock(mutex_);
  end_process_locked(grace);
}

void Office::end_process_locked(bool grace) {
  if (pid_ > 0) {
    // A clean end takes a moment; then it is ended for good.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_ = -1;
        break;
      }
      if (!grace) break;
      ::usleep(50000);
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  remove_stale_locks_locked();
  release_locked();
}

void Office::remove_stale_locks_locked() {
  // A book closed by the office took its lock with it; an office that ended
  // under its books left theirs, which tell everyone after it that the
  // book is still in use.
  if (profile_.empty()) return;
  const std::string profile_url = path_to_url(profile_);
  for (const auto& url : book_files_)
    if (std::string path = url_to_path(url); !path.empty()) remove_own_lock(path, profile_url);
  book_files_.clear();
}

void Office::release_locked() {
  desktop_.clear();
  context_.clear();
  if (!profile_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
    profile_.clear();
  }
}

}  // namespace qv::sheet
