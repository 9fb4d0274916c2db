/*
 * Wraps one send (prepare, perform, status check) as the body of an attempt, and leaves it to
 * run_attempts to judge what is thrown out of it.
 */
#include "net/http_exchange.hpp"

#include "core/errors.hpp"
#include "files/file_contents.hpp"

namespace qv::net {
namespace {

HttpAnswer send_once(Exchange& exchange, const core::InterruptCheck& check) {
  // Changes the request in place, so what one attempt sets is still there in the next.
  if (exchange.prepare) exchange.prepare(exchange.request);
  HttpAnswer answer = perform(exchange.request, check);
  if (exchange.raise_for_status) raise_for_status(answer);
  return answer;
}

bool store(const std::string& file, const std::string& body, const core::InterruptCheck& check) {
  try {
    files::replace_file(file, body, check);
    return true;
  } catch (const core::Interrupted&) {
    // Passed on, so that an interruption is not reported as a file that cannot be written.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool exchange(Exchange& exchange, const std::function<void(const HttpAnswer&)>& finish,
              const core::InterruptCheck& check) {
  return run_attempts(
      exchange.retry,
      [&] {
        HttpAnswer answer = send_once(exchange, check);
        if (finish) finish(answer);
      },
      check);
}

bool download(Exchange& exchange, const std::string& file, const core::InterruptCheck& check) {
  // Overrides the caller's setting, and stays set in its Exchange afterwards.
  exchange.raise_for_status = true;
  bool stored = false;
  run_attempts(
      exchange.retry,
      [&] {
        HttpAnswer answer = send_once(exchange, check);
        stored = store(file, answer.body, check);
      },
      check);
  return stored;
}

}  // namespace qv::net
