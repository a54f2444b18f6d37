/*
 * One thread accepts connections and gives each its own worker, which reads a request, records it,
 * wakes anyone waiting and then runs the script to answer. The worker repeats this on the same
 * connection until the script closes it, the peer leaves or the server stops. One mutex guards the
 * recorded requests and the list of open sockets. Scripts run on worker threads, possibly several
 * at once, so what they capture must outlive the server and bear shared use.
 */
#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the client's tests: it records every request as it
// arrived (request line, headers in order with their case, body) and answers each with a script
// that may write in pieces, wait, or close the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net_test {

struct Recorded {
  std::string request_line;
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // which accepted connection carried it (1, 2, ...)

  // Gives the first header whose name matches in any case. A header sent with an empty value gives
  // an empty string, while an absent one gives nullopt.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      // The sizes are compared first because std::equal reads as many characters from the second
      // name as the first one has.
      if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return v;
    }
    return std::nullopt;
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> out;
    for (const auto& h : headers) out.push_back(h.first);
    return out;
  }
};

// What a script uses to answer. It borrows the socket from serve(), which closes it after the
// script returns.
class Connection {
 public:
  Connection(int fd, const std::atomic<bool>* stopping) : fd_(fd), stopping_(stopping) {}
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      // One send may take only part of the bytes, so the loop continues with the rest.
      // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a signal that
      // would end the test program.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }
  // Says nothing until the server stops (or `limit` passed): a peer that accepted and went quiet.
  void hold(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The stop flag is checked every 5 ms, so destroying the server does not have to wait for the
    // whole limit.
    while (!stopping_->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Ends the connection after this answer.
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

  // A whole answer with a Content-Length.
  void respond(int status, std::string_view reason, std::vector<std::pair<std::string, std::string>> headers,
               std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
    // The length is added here from the body, so scripts leave it out of their headers.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    write(out);
  }

 private:
  int fd_;
  const std::atomic<bool>* stopping_;
  // Only a mark: serve() looks at it once the script has returned, so a script can still write
  // after calling close().
  bool closed_ = false;
};

class LoopbackServer {
 public:
  using Script = std::function<void(const Recorded&, Connection&)>;

  explicit LoopbackServer(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers can run side by side; getsockname
    // below reads back which one it was.
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses the listening socket from its first step.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    // Set before the sockets are shut down, so that threads woken by the shutdown already see it
    // and leave.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // After this join no worker can be added, so the list can be walked below without the lock.
    acceptor_.join();
    {
      std::lock_guard lock(mu_);
      // Shutting down wakes a worker blocked in recv but leaves the closing to serve(). The lock
      // is released before the joins, since each worker needs it to finish.
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
  }

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  std::vector<Recorded> requests() const {
    std::lock_guard lock(mu_);
    // Returns a copy made under the lock, so the caller can read it while workers add more
    // requests.
    return requests_;
  }
  int connections() const { return connections_.load(); }

  // Waits until `n` requests arrived (or a second passed).
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::unique_lock lock(mu_);
    // Gives the state of the condition at the end, so a timeout with too few requests returns
    // false.
    return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
  }

 private:
  void accept_loop() {
    for (;;) {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      if (stopping_) {
        ::close(fd);
        return;
      }
      const int id = ++connections_;
      std::lock_guard lock(mu_);
      // Listed before its worker starts, so the worker finds the entry when it removes it.
      open_fds_.push_back(fd);
      workers_.emplace_back([this, fd, id] { serve(fd, id); });
    }
  }

  // Reads one request; false when the peer closed first.
  static bool read_request(int fd, std::string& pending, Recorded& r) {
    std::size_t end;
    // A read may end anywhere, so bytes are gathered until the blank line after the headers. Bytes
    // beyond it stay in pending for the body or the next request.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
    }
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    r.request_line = head.substr(0, line_end);
    const auto sp1 = r.request_line.find(' ');
    const auto sp2 = r.request_line.rfind(' ');
    r.method = r.request_line.substr(0, sp1);
    // The target lies between the first and the last space: in "PUT /n HTTP/1.1" they are at 3 and
    // 6, which leaves the 2 characters "/n".
    r.target = r.request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t content_length = 0;
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      pos = e + 2;
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::string value = colon + 1 < line.size() ? line.substr(colon + 1) : "";
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers.emplace_back(name, value);
      // The lowered copy serves only the comparison; the recorded name keeps the case it was sent
      // in.
      std::string lower = name;
      for (auto& c : lower) c = static_cast<char>(std::tolower(c));
      // The body's length comes from this header alone; without it the body is recorded as empty.
      if (lower == "content-length") content_length = std::stoul(value);
    }
    while (pending.size() < content_length) {
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
    }
    r.body = pending.substr(0, content_length);
    pending.erase(0, content_length);
    return true;
  }

  void serve(int fd, int id) {
    std::string pending;
    for (;;) {
      Recorded r;
      r.connection = id;
      if (!read_request(fd, pending, r)) break;
      {
        std::lock_guard lock(mu_);
        // Recorded before the script runs, so a test can see a request whose answer is still being
        // held back.
        requests_.push_back(r);
      }
      cv_.notify_all();
      Connection c(fd, &stopping_);
      script_(r, c);
      if (c.closed() || stopping_) break;
    }
    std::lock_guard lock(mu_);
    // The entry is removed and the socket closed under one lock, so the destructor cannot shut
    // down a number the system has already given to another socket.
    open_fds_.remove(fd);
    ::close(fd);
  }

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  // Mutable so that requests(), which is const, can lock it.
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Recorded> requests_;
  std::list<int> open_fds_;
  std::vector<std::thread> workers_;
};

}  // namespace net_test
