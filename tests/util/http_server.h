// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, owned by a
// test: one connection at a time, one request a connection, each path
// answered by a handler that writes whatever it likes to the socket (a stall,
// a cut body, a slow stream).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace testutil {

class TTestHTTPServer {
 public:
  using Handler = std::function<void(TTestHTTPServer& s, int fd)>;

  TTestHTTPServer() {
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fListen < 0 || ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fListen, 16) != 0)
      throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len);
    fPort = ntohs(a.sin_port);
    fThread = std::thread([this] { Serve(); });
  }
  ~TTestHTTPServer() {
    fStop = true;
    fThread.join();
    ::close(fListen);
  }

  int Port() const { return fPort; }
  std::string URL(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(fPort) + std::string(path);
  }
  void Route(const std::string& path, Handler h) {
    std::lock_guard<std::mutex> g(fLock);
    fRoutes[path] = std::move(h);
  }
  bool Stopping() const { return fStop; }

  // Writes all of bytes; false when the peer has gone.
  bool Send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd p{fd, POLLOUT, 0};
      if (fStop) return false;
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool Reply(int fd, const std::string& status, const std::string& body,
             const std::string& headers = "") {
    return Send(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n" + headers + "\r\n" + body);
  }
  // Holds the connection open, saying nothing, until the peer closes it.
  void Stall(int fd) {
    char buf[256];
    while (!fStop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
  }

 private:
  void Serve() {
    while (!fStop) {
      pollfd p{fListen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const std::string path = ReadRequestPath(fd);
      Handler h;
      {
        std::lock_guard<std::mutex> g(fLock);
        auto it = fRoutes.find(path);
        if (it != fRoutes.end()) h = it->second;
      }
      if (h)
        h(*this, fd);
      else
        Reply(fd, "404 Not Found", "no such page");
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
  // The path of "GET /path HTTP/1.1", once the head has arrived.
  std::string ReadRequestPath(int fd) {
    std::string head;
    char buf[1024];
    while (!fStop && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    const size_t a = head.find(' ');
    const size_t b = a == std::string::npos ? a : head.find(' ', a + 1);
    return b == std::string::npos ? "" : head.substr(a + 1, b - a - 1);
  }

  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  std::mutex fLock;
  std::map<std::string, Handler> fRoutes;
  std::thread fThread;
};

}  // namespace testutil
