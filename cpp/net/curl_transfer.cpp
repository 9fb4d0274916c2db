/*
 * Runs one libcurl transfer through a multi handle, so that control comes back to the loop between
 * steps for the caller's check and the silence limit. The debug hook writes the time of the latest
 * traffic into a variable on the loop's stack, which the loop compares with the clock. Scope
 * guards detach that variable and the easy handle on return and on throw alike. The other
 * functions prepare a handle beforehand: creation, header lists, certificate settings.
 */
#include "net/curl_transfer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/errors.hpp"

namespace qv::net {
namespace {

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle leaves the multi handle before either is cleaned up.
class AttachedTransfer {
 public:
  AttachedTransfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    // A throw here leaves the object unbuilt, so its destructor does not run and a handle that was
    // never added is not removed.
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) throw core::Error("cannot start a network transfer");
  }
  ~AttachedTransfer() { curl_multi_remove_handle(multi_, easy_); }
  AttachedTransfer(const AttachedTransfer&) = delete;
  AttachedTransfer& operator=(const AttachedTransfer&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

using Clock = std::chrono::steady_clock;

// The error text and traffic clock live on the loop's stack: the handle
// stops pointing at them on every way out.
class TransferHooks {
 public:
  explicit TransferHooks(CURL* easy) : easy_(easy) {}
  ~TransferHooks() {
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);
    // The debug function stays installed; with a null pointer as its data, on_traffic does
    // nothing.
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 0L);
  }
  TransferHooks(const TransferHooks&) = delete;
  TransferHooks& operator=(const TransferHooks&) = delete;

 private:
  CURL* easy_;
};

// libcurl reports every piece of traffic, protocol lines included, to the
// debug hook: the one place that sees a silent peer for every protocol. The
// text itself is dropped, so nothing (a password among it) is ever kept.
int on_traffic(CURL*, curl_infotype type, char*, size_t, void* user) {
  // CURLINFO_TEXT is libcurl's own commentary, not bytes on the connection: counting it would make
  // a silent peer look alive.
  if (user && type != CURLINFO_TEXT) *static_cast<Clock::time_point*>(user) = Clock::now();
  return 0;
}

}  // namespace

CurlEasy new_curl_easy() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlEasy easy(curl_easy_init());
  if (!easy) throw core::Error("cannot set up a network transfer");
  // Without this, libcurl may use signals to time out name lookups, which does not work with
  // several threads.
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  return easy;
}

void append_line(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw core::Error("out of memory for a network transfer");
  (void)list.release();
  // On failure the list still owns its old lines. On success the new head already includes them,
  // so ownership was released first: a plain reset would free lines still in use.
  list.reset(grown);
}

std::string ca_bundle_from_environment() {
  for (const char* name : {"REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

void verify_peers(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string bundle = ca_bundle_from_environment();
  if (bundle.empty()) return;
  struct stat facts{};
  // A path that stat cannot examine goes on as a file, rather than being dropped in favour of the
  // system's authorities.
  if (::stat(bundle.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
    curl_easy_setopt(easy, CURLOPT_CAPATH, bundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  } else {
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
  }
}

TransferOutcome run_transfer(CURL* easy, std::optional<double> idle_seconds, const core::InterruptCheck& check) {
  Clock::time_point last_traffic = Clock::now();
  char error_text[CURL_ERROR_SIZE] = "";
  // Declared after the clock and the error buffer, so it is destroyed before them.
  TransferHooks hooks(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, on_traffic);
  curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &last_traffic);
  std::optional<Clock::duration> idle_limit;
  // Beyond a few decades a limit is no limit (and would overflow the clock).
  if (idle_seconds && std::isfinite(*idle_seconds) && *idle_seconds > 0 && *idle_seconds < 1e9) {
    idle_limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*idle_seconds));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*idle_limit).count();
    // Zero would mean libcurl's default limit, so 0.0004 s, which truncates to 0 ms, is sent as 1
    // ms.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, ms)));
  }

  std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  if (!multi) throw core::Error("cannot start a network transfer");
  TransferOutcome outcome;
  {
    AttachedTransfer attached(multi.get(), easy);
    int running = 1;
    for (;;) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) throw core::Error("network transfer failed");
      if (!running) break;
      // Sleeps until there is traffic, but 50 ms at most: a 2 s limit ends a silent transfer after
      // about 2.05 s.
      curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
      if (check) check();
      if (idle_limit && Clock::now() - last_traffic > *idle_limit) {
        outcome.timed_out = true;
        outcome.code = CURLE_OPERATION_TIMEDOUT;
        return outcome;
      }
    }
    int left = 0;
    // The transfer's own result comes in this message, not from curl_multi_perform. It is read
    // while the handle is attached, since removing the handle invalidates it.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) outcome.code = message->data.result;
  }
  if (outcome.code == CURLE_OPERATION_TIMEDOUT) outcome.timed_out = true;
  outcome.detail = error_text;
  return outcome;
}

// The result points into the caller's bytes and lives no longer than they do.
std::string_view trim_header_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace qv::net
