#pragma once
// One headless LibreOffice per application object: its own process, its own
// throw-away profile, reached over a private pipe (never a TCP port).
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::sheet {

class Workbook;

class Office : public std::enable_shared_from_this<Office> {
 public:
  // Starts the office and waits until it answers (at most `timeout_seconds`).
  static std::shared_ptr<Office> start(const core::InterruptCheck& check, double timeout_seconds = 60);
  ~Office();
  Office(const Office&) = delete;
  Office& operator=(const Office&) = delete;

  // Opens a workbook file; passwords travel only inside the UNO call.
  std::shared_ptr<Workbook> open(const std::string& path, const std::string& password);
  // A new, empty workbook (not yet saved anywhere).
  std::shared_ptr<Workbook> create();
  // The workbooks of this office that are still open, oldest first.
  std::vector<std::shared_ptr<Workbook>> workbooks();
  // Ends the office and removes its profile; later calls fail cleanly.
  void quit();
  // False once it has quit or its process has ended; an office found dead
  // is reaped and its profile removed at once.
  bool running();
  pid_t pid() const { return pid_; }
  // Notes a file URL where one of its books is kept: the office locks it
  // while the book is open (see remove_stale_locks_locked).
  void track_file(const std::string& url);

  // Every office of this process that is still running, oldest first.
  static std::vector<std::shared_ptr<Office>> all();

  com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> context() const;
  com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> desktop() const;

 private:
  Office() = default;
  std::shared_ptr<Workbook> adopt(const com::sun::star::uno::Reference<com::sun::star::lang::XComponent>& doc);
  void end_process(bool grace);         // grace: give a terminating office time to end
  void end_process_locked(bool grace);  // the same with mutex_ held
  void remove_stale_locks_locked();     // the lock files its books left; mutex_ held
  void release_locked();                // drops the connection and the profile; mutex_ held

  mutable std::mutex mutex_;
  pid_t pid_ = -1;
  std::string profile_;
  com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> context_;
  com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> desktop_;
  std::vector<std::weak_ptr<Workbook>> books_;
  std::vector<std::string> book_files_;  // file URLs of its books, opened or saved as
};

}  // namespace qv::sheet
