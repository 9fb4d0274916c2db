/*
 * Carries one request and its reply at a time over an encrypted local ZeroMQ socket. The
 * constructor refuses an address that is not loopback, then connects; request() holds a lock while
 * it queues the bytes, polls through wait_for and reads the reply. Library errors and time-outs
 * come out as TransportError with the errno.
 */
#include "web/plugin_channel.hpp"

#include <cerrno>
#include <chrono>
#include <climits>

#include <zmq.hpp>

#include "web/plugin_settings.hpp"

namespace qv::web {
namespace {

constexpr int kSliceMs = 100;  // how often a wait looks for Ctrl-C

[[noreturn]] void rethrow_transport(const zmq::error_t& e) {
  throw TransportError(e.num(), std::to_string(e.num()));
}

// Waits for `events` on the socket for at most `timeout_ms` (-1: for ever),
// in slices so that an interrupt ends the wait.
void wait_for(zmq::socket_t& socket, short events, int timeout_ms, const core::InterruptCheck& check) {
  // The steady clock keeps the deadline right when the system time is changed. With 250 ms and no
  // reply the slices are about 100, 100 and 50, then the wait throws EAGAIN.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int slice = kSliceMs;
    if (timeout_ms >= 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
      if (spent >= timeout_ms) throw TransportError(EAGAIN, std::to_string(EAGAIN));
      slice = static_cast<int>(std::min<long long>(kSliceMs, timeout_ms - spent));
    }
    zmq::pollitem_t item{socket.handle(), 0, events, 0};
    try {
      if (zmq::poll(&item, 1, std::chrono::milliseconds(slice)) > 0) return;
    } catch (const zmq::error_t& e) {
      // A signal that breaks the poll is no failure: control falls through to check(), which can
      // throw to end the wait.
      if (e.num() != EINTR) rethrow_transport(e);
    }
    if (check) check();
  }
}

}  // namespace

// -5 becomes -1, which means no limit; 3000000000 becomes INT_MAX.
int clamp_timeout(long long timeout_ms) {
  if (timeout_ms < 0) return -1;
  return timeout_ms > INT_MAX ? INT_MAX : static_cast<int>(timeout_ms);
}

PluginChannel::PluginChannel(const std::string& ip, const std::string& port, long long timeout_ms,
                             const ChannelKeys& keys)
    : timeout_ms_(clamp_timeout(timeout_ms)) {
  if (!is_loopback(ip))
    throw core::InvalidArgument("the browser plugin address must be a loopback address, not " + ip);
  try {
    auto context = std::make_unique<zmq::context_t>(1);
    auto socket = std::make_unique<zmq::socket_t>(*context, zmq::socket_type::req);
    // Unsent messages are dropped on close; otherwise ending the context could block on a peer
    // that is not there.
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::sndtimeo, timeout_ms_);
    socket->set(zmq::sockopt::rcvtimeo, timeout_ms_);
    socket->set(zmq::sockopt::curve_serverkey, keys.server.public_key);
    socket->set(zmq::sockopt::curve_publickey, keys.client.public_key);
    socket->set(zmq::sockopt::curve_secretkey, keys.client.secret_key);
    if (ip.find(':') != std::string::npos) socket->set(zmq::sockopt::ipv6, 1);
    // The brackets keep the colons of an IPv6 address apart from the one before the port: ::1
    // becomes [::1].
    const std::string host = ip.find(':') != std::string::npos ? "[" + ip + "]" : ip;
    socket->connect("tcp://" + host + ":" + port);
    // The members take over only once connect() has succeeded; on a throw the locals are destroyed
    // instead, socket before context.
    context_ = std::move(context);
    socket_ = std::move(socket);
  } catch (const zmq::error_t& e) {
    rethrow_transport(e);
  }
}

PluginChannel::~PluginChannel() {
  // Ending a context waits for its sockets to be closed, so the socket goes first.
  socket_.reset();
  context_.reset();
}

std::string PluginChannel::request(const std::string& bytes, const core::InterruptCheck& check) {
  std::lock_guard lock(mutex_);
  try {
    // Connecting is lazy, so a send only queues; a socket still waiting for
    // an earlier reply fails here at once with the library's state error.
    if (!socket_->send(zmq::buffer(bytes), zmq::send_flags::dontwait))
      throw TransportError(EAGAIN, std::to_string(EAGAIN));
    wait_for(*socket_, ZMQ_POLLIN, timeout_ms_, check);
    zmq::message_t reply;
    if (!socket_->recv(reply, zmq::recv_flags::dontwait)) throw TransportError(EAGAIN, std::to_string(EAGAIN));
    return reply.to_string();
  } catch (const zmq::error_t& e) {
    rethrow_transport(e);
  }
}

}  // namespace qv::web
