// A local broker for the logging benchmarks: a ROUTER on an ephemeral
// loopback port that drains and counts the messages it receives.
#pragma once

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>
#include <zmq_addon.hpp>

namespace bench {

class TSink {
 public:
  TSink() : fSock(fCtx, zmq::socket_type::router) {
    fSock.set(zmq::sockopt::linger, 0);
    fSock.set(zmq::sockopt::rcvhwm, 0);
    fSock.bind("tcp://127.0.0.1:*");
    fEndpoint = fSock.get(zmq::sockopt::last_endpoint);
    fThread = std::thread([this] {
      while (!fStop) {
        std::vector<zmq::message_t> parts;
        zmq::pollitem_t items[] = {{fSock.handle(), 0, ZMQ_POLLIN, 0}};
        zmq::poll(items, 1, std::chrono::milliseconds(5));
        while (zmq::recv_multipart(fSock, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
          ++fCount;
          parts.clear();
        }
      }
    });
  }
  ~TSink() {
    fStop = true;
    fThread.join();
  }
  TSink(const TSink&) = delete;
  TSink& operator=(const TSink&) = delete;

  const std::string& Endpoint() const { return fEndpoint; }
  // Waits until n messages in all have arrived. It sleeps rather than spins:
  // on a small machine a spinning waiter takes the core that the threads
  // under measurement need.
  void WaitFor(uint64_t n) const {
    while (fCount.load() < n) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  uint64_t Count() const { return fCount.load(); }

 private:
  zmq::context_t fCtx{1};
  zmq::socket_t fSock;
  std::string fEndpoint;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<uint64_t> fCount{0};
};

}  // namespace bench
