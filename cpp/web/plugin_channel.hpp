#pragma once
// The scripts' end of the browser channel: one ZeroMQ REQ socket to the
// extension's host, CURVE-authenticated, loopback only. One request is in
// flight at a time; a lock keeps threads from interleaving on the socket.
#include <memory>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "web/curve_keys.hpp"

namespace zmq {
class context_t;
class socket_t;
}  // namespace zmq

namespace qv::web {

// A failure of the transport: a library error (detail: its errno in decimal)
// or a reply that reports a channel error (detail: the reply's text).
class TransportError : public core::Error {
 public:
  TransportError(int err, const std::string& detail) : core::Error(detail), errno_(err) {}
  int code() const noexcept { return errno_; }

 private:
  int errno_;
};

class PluginChannel {
 public:
  // Builds the context and socket and connects, or throws and leaves
  // nothing behind. A time-out of -1 waits for ever; others are clamped to
  // the socket option's range.
  PluginChannel(const std::string& ip, const std::string& port, long long timeout_ms,
                const ChannelKeys& keys);
  ~PluginChannel();
  PluginChannel(const PluginChannel&) = delete;
  PluginChannel& operator=(const PluginChannel&) = delete;

  // Sends one request and returns the reply's bytes. Time-outs and library
  // errors throw TransportError; after a receive failure the socket stays
  // broken until the channel is rebuilt, as a REQ socket does.
  std::string request(const std::string& bytes, const core::InterruptCheck& check);

  int timeout_ms() const noexcept { return timeout_ms_; }

 private:
  std::mutex mutex_;
  int timeout_ms_;
  std::unique_ptr<zmq::context_t> context_;
  std::unique_ptr<zmq::socket_t> socket_;
};

int clamp_timeout(long long timeout_ms);

}  // namespace qv::web
