// A small HTTP/1.1 server for the tests, on the loopback host and an ephemeral
// port: one thread per connection, one request each, a few fixed paths (texts,
// a redirect, chunked and unsized bodies, a large body, a slow and a silent
// answer, an echo) and any answers the test adds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Accepts loopback connections on a thread of its own and hands each to a new thread, which reads
// one request, picks an answer by path, sends it and closes the connection. The constructor
// returns with the port known and the socket listening, so clients can connect at once. Serving
// threads share the last request under a mutex and the concurrency counts as atomics. Routes have
// no lock, so they must be added before the first request.
class TestServer {
 public:
  TestServer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listener, 64);
    // The address was zeroed, so bind asked for port 0 and the system picked a free one; it can be
    // read back only after bind.
    socklen_t len = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~TestServer() {
    // The order matters: the accept thread is joined first, so nothing is added to m_threads while
    // it is walked, and the listener is closed last because that thread polls it. The 20 ms poll
    // timeout bounds how long the stop flag goes unseen.
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_threads) t.join();
    close(m_listener);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int MaxConcurrent() const { return m_max.load(); }
  // A fixed answer (status line, headers and body) for a path.
  void Route(const std::string& path, const std::string& answer) { m_routes[path] = answer; }
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequest;
  }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      m_threads.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    const int now = ++m_current;
    int seen = m_max.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
    // this thread's count is stored or another has stored one at least as high.
    while (now > seen && !m_max.compare_exchange_weak(seen, now)) {
    }
    std::string request;
    char buf[8192];
    size_t head = std::string::npos;
    while (head == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
      head = request.find("\r\n\r\n");
    }
    // The header is matched with exactly this spelling, and only before the blank line, so the
    // same text inside a body is not taken for it.
    const size_t lengthAt = request.find("Content-Length: ");
    if (head != std::string::npos && lengthAt != std::string::npos && lengthAt < head) {
      // 4 skips the blank line's \r\n\r\n and 16 is the length of "Content-Length: ". With head at
      // 100 and a length of 5, reading goes on until 109 bytes are there.
      const size_t want = head + 4 + std::strtoul(request.c_str() + lengthAt + 16, nullptr, 10);
      while (request.size() < want) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
    }
    {
      // Stored before the answer is sent, so a client that has its answer finds its request in
      // LastRequest.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lastRequest = request;
    }
    // Takes the text between the first two spaces: in "GET /hello HTTP/1.1" they are at 3 and 10,
    // which gives 10 - 3 - 1 = 6 characters, "/hello".
    const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    std::string answer;
    if (path == "/hello") {
      answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Dup: first\r\nX-Dup: second\r\n\r\nhello";
    } else if (path == "/set-cookie") {
      answer = "HTTP/1.1 200 OK\r\nSet-Cookie: session=abc123; Path=/\r\nContent-Length: 2\r\n\r\nok";
    } else if (path == "/redirect") {
      answer = "HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 0\r\n\r\n";
    } else if (path == "/chunked") {
      answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nchunk one\r\n9\r\nchunk two\r\n0\r\n\r\n";
    } else if (path == "/unsized") {
      answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nthe body ends when the connection does";
    } else if (path == "/big") {
      std::string body(200000, '\0');
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
      answer = "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body;
    } else if (path == "/slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow";
    } else if (path == "/silent") {
      pollfd p{fd, POLLIN, 0};
      // Also wakes if the client sends more. The answer stays empty, so the connection closes
      // without a byte sent.
      poll(&p, 1, 4000);  // until the client gives up
    } else if (path == "/echo") {
      const std::string body = request.substr(head + 4);
      // Method and body joined by a bar: a POST of "abc" is answered with "POST|abc".
      const std::string text = request.substr(0, request.find(' ')) + "|" + body;
      answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
    } else if (m_routes.count(path) != 0) {
      answer = m_routes[path];
    } else {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
    }
    // Without MSG_NOSIGNAL, sending to a client that has hung up would raise SIGPIPE, which by
    // default ends the whole test process.
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(fd);
    --m_current;
  }

  int m_listener = -1;
  uint32_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_threads;
  std::atomic<int> m_current{0}, m_max{0};
  std::mutex m_mutex;
  std::string m_lastRequest;
  std::map<std::string, std::string> m_routes;  // set before the requests
};

}  // namespace nettest
