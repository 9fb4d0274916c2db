// qvchrome: the native-messaging host that the browser starts for our
// extension. It serves the ZeroMQ endpoint of the plugin settings
// (CURVE-authenticated, loopback only) and relays each request to the
// extension over stdin/stdout and the extension's reply back to the script.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <cstring>
#include <map>
#include <vector>
#include <thread>

#include <zmq.hpp>

#include "core/errors.hpp"
#include "host/extension_answers.hpp"
#include "host/native_messages.hpp"
#include "host/request_checks.hpp"
#include "web/curve_keys.hpp"
#include "web/plugin_settings.hpp"
#include "web/wire_json.hpp"

namespace {

using qv::web::Json;

// A pipe may take only part of the bytes, so writing goes on from `done` until the whole frame is
// out; a frame cut short would make the reader take the next length from the wrong place.
void write_stdout(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw qv::core::SystemError(errno, "the browser closed the host's output");
    done += static_cast<size_t>(n);
  }
}

// Answers the library's authentication requests: only the user's own client
// key, from this machine, gets in.
void serve_zap(zmq::socket_t& zap, const std::string& client_key) {
  std::vector<zmq::message_t> parts;
  for (;;) {
    zmq::message_t part;
    if (!zap.recv(part, zmq::recv_flags::none)) return;
    const bool more = part.more();
    parts.push_back(std::move(part));
    if (!more) break;
  }
  if (parts.size() < 6) return;
  const std::string address = parts[3].to_string();
  const std::string mechanism = parts[5].to_string();
  // In a ZAP request frame 3 is the address, frame 5 the mechanism and frame 6 the credentials,
  // for CURVE the client's raw 32-byte public key. The size is tested before memcmp, which reads
  // 32 bytes.
  const bool ok = mechanism == "CURVE" && parts.size() >= 7 && parts[6].size() == 32 &&
                  std::memcmp(parts[6].data(), client_key.data(), 32) == 0 && qv::web::is_loopback(address);
  zap.send(zmq::str_buffer("1.0"), zmq::send_flags::sndmore);
  // The request id goes back unchanged: it ties the verdict to the handshake that asked.
  zap.send(parts[1], zmq::send_flags::sndmore);
  zap.send(zmq::buffer(std::string(ok ? "200" : "400")), zmq::send_flags::sndmore);
  zap.send(zmq::buffer(std::string(ok ? "OK" : "refused")), zmq::send_flags::sndmore);
  zap.send(zmq::str_buffer("user"), zmq::send_flags::sndmore);
  zap.send(zmq::str_buffer(""), zmq::send_flags::none);
}

// The router uses up the first frame to choose the peer; the empty one is the delimiter a REQ
// socket expects before the body.
void reply_now(zmq::socket_t& router, const std::string& identity, int code, const std::string& data) {
  const Json reply = {{"code", code}, {"data", data}};
  router.send(zmq::buffer(identity), zmq::send_flags::sndmore);
  router.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
  router.send(zmq::buffer(reply.dump()), zmq::send_flags::none);
}

// Binds the endpoint, then serves scripts, authentication and the browser from one thread, so
// `pending` and the sockets need no lock. Returns 0 when stdin ends; failures mostly leave as
// exceptions for main to report.
int run() {
  const auto endpoint = qv::web::read_endpoint(qv::web::settings_path());
  if (!qv::web::is_loopback(endpoint.ip)) {
    std::cerr << "qvchrome: refusing to serve the non-loopback address " << endpoint.ip << "\n";
    return 1;
  }
  const auto keys = qv::web::load_or_create_keys(qv::web::plugin_folder());
  std::string client_key(32, '\0');
  // 40 Z85 characters decode to 32 bytes, the raw form that serve_zap compares.
  zmq_z85_decode(reinterpret_cast<uint8_t*>(client_key.data()), keys.client.public_key.c_str());

  zmq::context_t context(1);
  zmq::socket_t zap(context, zmq::socket_type::rep);
  // Bound before the router accepts connections and in the same context, since inproc names are
  // visible only within one.
  zap.bind("inproc://zeromq.zap.01");
  zmq::socket_t router(context, zmq::socket_type::router);
  // Unsent replies are dropped on closing, so a script that stopped reading cannot hold up the
  // exit.
  router.set(zmq::sockopt::linger, 0);
  router.set(zmq::sockopt::curve_server, 1);
  router.set(zmq::sockopt::curve_secretkey, keys.server.secret_key);
  router.set(zmq::sockopt::zap_domain, "qvchrome");
  const bool v6 = endpoint.ip.find(':') != std::string::npos;
  if (v6) router.set(zmq::sockopt::ipv6, 1);
  const std::string address = "tcp://" + (v6 ? "[" + endpoint.ip + "]" : endpoint.ip) + ":" + endpoint.port;
  // A host of an earlier browser may still hold the port for a moment.
  for (int attempt = 0;; ++attempt) {
    try {
      router.bind(address);
      break;
    } catch (const zmq::error_t& e) {
      // Attempts 0 to 99 each sleep 100 ms, about ten seconds in all, before the error is passed
      // on; other errors are passed on at once.
      if (e.num() != EADDRINUSE || attempt >= 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  qv::host::MessageReader reader;
  std::map<long long, std::string> pending;  // request id -> the script's identity
  long long next_id = 1;
  for (;;) {
    zmq::pollitem_t items[] = {{router.handle(), 0, ZMQ_POLLIN, 0},
                               {zap.handle(), 0, ZMQ_POLLIN, 0},
                               {nullptr, STDIN_FILENO, ZMQ_POLLIN, 0}};
    zmq::poll(items, 3, std::chrono::milliseconds(-1));
    if (items[1].revents & ZMQ_POLLIN) serve_zap(zap, client_key);
    if (items[0].revents & ZMQ_POLLIN) {
      std::vector<zmq::message_t> parts;
      for (;;) {
        zmq::message_t part;
        if (!router.recv(part, zmq::recv_flags::dontwait)) break;
        const bool more = part.more();
        parts.push_back(std::move(part));
        if (!more) break;
      }
      if (parts.size() == 3) {
        const std::string identity = parts[0].to_string();
        Json request;
        try {
          request = qv::web::decode_reply(parts[2].to_string_view());
        } catch (const std::exception&) {
          reply_now(router, identity, 1, "request is not JSON");
          // Input waiting on stdin is not lost by skipping ahead: the next poll reports it again.
          continue;
        }
        if (const auto refusal = qv::host::refuse_request(request)) {
          reply_now(router, identity, 1, *refusal);
          continue;
        }
        // A fresh number for each request, not the identity, lets replies come back in any order.
        const long long id = next_id++;
        pending[id] = identity;
        write_stdout(qv::host::frame_message(Json{{"id", id}, {"request", request}}.dump()));
      }
    }
    // A hang-up with no data left is reported as ZMQ_POLLERR; the read then returns 0 and ends the
    // loop.
    if (items[2].revents & (ZMQ_POLLIN | ZMQ_POLLERR)) {
      char buf[65536];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;  // the browser went away
      reader.feed(buf, static_cast<size_t>(n));
      // One read may bring several messages or only part of one; the reader keeps the rest for
      // later.
      while (auto message = reader.next()) {
        // A message that answers no request of ours is skipped: one bad
        // message must not cost the other scripts their pending requests.
        const auto answer = qv::host::read_answer(*message);
        if (!answer) continue;
        const auto it = pending.find(answer->id);
        if (it == pending.end()) continue;
        router.send(zmq::buffer(it->second), zmq::send_flags::sndmore);
        router.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
        // A missing reply is sent as "null", so the script still gets an answer.
        router.send(zmq::buffer(answer->reply.dump()), zmq::send_flags::none);
        // Once erased, a second answer with the same id is skipped.
        pending.erase(it);
      }
    }
  }
}

}  // namespace

int main() {
  // With the signal ignored, writing to a closed pipe fails with EPIPE, which write_stdout turns
  // into an exception, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run();
  } catch (const std::exception& e) {
    std::cerr << "qvchrome: " << e.what() << "\n";
    return 1;
  }
}
