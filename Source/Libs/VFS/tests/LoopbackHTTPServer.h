#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each request from a
// table of routes (status, body, optional delay, optional claimed length, or a
// stalled or trickling answer) and records what it received. Each connection
// is served on a thread of its own, "Connection: close".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VFSTest {

class LoopbackHTTPServer {
 public:
  struct Route {
    Route(int status = 200, std::string body = {}, int delayMs = 0, long long claimedLength = -1)
        : status(status), body(std::move(body)), delayMs(delayMs), claimedLength(claimedLength) {}
    /// A GET answer that announces `length` bytes and then sends nothing for
    /// `stallMs` (or until the client leaves), before it closes the connection.
    static Route stalled(long long length, int stallMs) {
      Route route(200, "", 0, length);
      route.stallMs = stallMs;
      return route;
    }
    /// An answer that sends its body one byte every `intervalMs`.
    static Route trickling(std::string body, int intervalMs) {
      Route route(200, std::move(body));
      route.byteIntervalMs = intervalMs;
      return route;
    }

    int status;
    std::string body;
    int delayMs;               // before the answer is sent
    long long claimedLength;   // Content-Length a HEAD answer (and a stalled GET) announces instead of the body's
    int stallMs = 0;
    int byteIntervalMs = 0;
  };
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
  };

  LoopbackHTTPServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0)
      throw std::runtime_error("bind/listen failed");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHTTPServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& connection : connections_) connection.join();
    close(listener_);
  }
  LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
  LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  void route(const std::string& target, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[target] = std::move(route);
  }
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  /// Waits up to 5 s until a request `method target` has arrived.
  bool waitForRequest(const std::string& method, const std::string& target) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const Request& request : requests())
        if (request.method == method && request.target == target) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  static std::string reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  void serve() {
    while (!stop_) {
      pollfd fd{listener_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      connections_.emplace_back([this, connection] {
        handle(connection);
        close(connection);
      });
    }
  }

  // Waits up to `ms` or until the server stops or the client closes its end.
  void holdConnection(int connection, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd fd{connection, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char buffer[256];
      if (recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  bool readMore(int connection, std::string& data) {
    pollfd fd{connection, POLLIN, 0};
    if (poll(&fd, 1, 2000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  void handle(int connection) {
    std::string data;
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
      if (!readMore(connection, data)) return;
    Request request;
    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    request.method = first.substr(0, first.find(' '));
    request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    while (lineEnd != std::string::npos) {
      const std::size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      lineEnd = next;
    }
    request.body = data.substr(headerEnd + 4);
    const auto length = request.headers.find("content-length");
    if (length != request.headers.end()) {
      const std::size_t expected = std::stoul(length->second);
      while (request.body.size() < expected)
        if (!readMore(connection, request.body)) break;
    }
    Route route{404, "missing", 0, -1};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      const auto it = routes_.find(request.target);
      if (it != routes_.end()) route = it->second;
    }
    if (route.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
    const bool claimed = route.claimedLength >= 0 && (request.method == "HEAD" || route.stallMs > 0);
    const long long announced = claimed ? route.claimedLength : static_cast<long long>(route.body.size());
    std::string answer = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) +
                         "\r\nContent-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n";
    if (request.method == "HEAD" || (route.stallMs == 0 && route.byteIntervalMs == 0)) {
      if (request.method != "HEAD") answer += route.body;
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      return;
    }
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (route.stallMs > 0) {
      holdConnection(connection, route.stallMs);
      return;
    }
    for (const char byte : route.body) {
      if (stop_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(route.byteIntervalMs));
      if (send(connection, &byte, 1, MSG_NOSIGNAL) != 1) return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;  // used by the accepting thread only
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
};

}  // namespace VFSTest
