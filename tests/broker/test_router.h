// A real ZeroMQ ROUTER on 127.0.0.1 with an ephemeral port, playing the
// broker in tests. Waits serve the main thread's hand-offs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>
#include <zmq.hpp>
#include <zmq_addon.hpp>

#include "broker/brokermessage.h"
#include "rtl/thread.h"

namespace testutil {

using TFrames = std::vector<std::string>;

class TTestRouter {
 public:
  // rcvhwm: messages the router's I/O thread takes off a connection before
  // the test reads them (0: no bound).
  explicit TTestRouter(int rcvhwm = 1000) : fSocket(fContext, zmq::socket_type::router) {
    fSocket.set(zmq::sockopt::linger, 0);
    fSocket.set(zmq::sockopt::rcvhwm, rcvhwm);
    fSocket.bind("tcp://127.0.0.1:*");
    fEndpoint = fSocket.get(zmq::sockopt::last_endpoint);
  }
  const std::string& Endpoint() const { return fEndpoint; }
  zmq::socket_t& Socket() { return fSocket; }

  // The next message, identity frame first; nullopt after timeoutMs.
  std::optional<TFrames> Recv(int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::vector<zmq::message_t> parts;
      if (zmq::recv_multipart(fSocket, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
        TFrames f;
        for (auto& p : parts) f.push_back(p.to_string());
        return f;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      zmq::pollitem_t items[] = {{fSocket.handle(), 0, ZMQ_POLLIN, 0}};
      zmq::poll(items, 1, std::chrono::milliseconds(5));
      rtl::CheckSynchronize();
    }
  }

  // Sends frames (after the identity) as they are.
  void SendRaw(const std::string& identity, const TFrames& frames) {
    fSocket.send(zmq::buffer(identity), zmq::send_flags::sndmore);
    for (size_t i = 0; i < frames.size(); ++i)
      fSocket.send(zmq::buffer(frames[i]),
                   i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }
  // Sends frames followed by their checksum frame.
  void Send(const std::string& identity, const TFrames& frames) {
    broker::TBrokerMessage m;
    for (const auto& f : frames) m.Push(f);
    m.AppendChecksum();
    SendRaw(identity, TFrames(m.Frames().begin(), m.Frames().end()));
  }

 private:
  zmq::context_t fContext{1};
  zmq::socket_t fSocket;
  std::string fEndpoint;
};

}  // namespace testutil
