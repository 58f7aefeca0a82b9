// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the version-text GET, against loopback addresses only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "os_test_env.h"
#include "platform/os/http.h"

namespace {

// A listening socket on 127.0.0.1 with a port of the system's choice.
int listen_loopback(int& port) {
  // Port 0 lets the system pick a free port, which getsockname then reads back; -1 is returned
  // when bind or listen fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Answers one connection with the given raw response, then closes.
std::thread serve_once(int listener, std::string response) {
  // The thread keeps its own copies of listener and response, reads the request once, sends the
  // response and closes; MSG_NOSIGNAL stops a closed peer from raising SIGPIPE.
  return std::thread([listener, response] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char buf[2048];
    (void)::recv(c, buf, sizeof buf, 0);  // the request; its content does not matter here
    (void)::send(c, response.data(), response.size(), MSG_NOSIGNAL);
    ::close(c);
  });
}

std::string url_for(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/version.txt"; }

}  // namespace

// With MARVITEL_VERSION_URL unset the address is empty; http_get then fails and still clears the
// body it was given, "old" becoming empty.
TEST(HttpGet, EmptyAddressMakesNoRequest) {
  ScopedEnv url("MARVITEL_VERSION_URL", nullptr);
  EXPECT_EQ(os::version_url(), "");
  std::string body = "old";
  EXPECT_FALSE(os::http_get(os::version_url(), 100, 3, body));
  EXPECT_EQ(body, "");
}

// Closing the listener leaves its port unused, so the connection is refused and the call must fail
// well within 3 seconds.
TEST(HttpGet, RefusedPortFailsQuickly) {
  int port = 0;
  const int fd = listen_loopback(port);
  ASSERT_GE(fd, 0);
  ::close(fd);  // nothing listens there now
  std::string body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(os::http_get(url_for(port), 100, 3, body));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(body, "");
}

// The body is what follows the blank line after the headers; the second argument caps its length,
// cutting 5000 bytes to 64.
TEST(HttpGet, AnswerIsReadAndCutAtTheLimit) {
  int port = 0;
  int fd = listen_loopback(port);
  ASSERT_GE(fd, 0);
  std::thread server = serve_once(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n2.6.0");
  std::string body;
  EXPECT_TRUE(os::http_get(url_for(port), 100, 3, body));
  EXPECT_EQ(body, "2.6.0");
  server.join();
  ::close(fd);

  fd = listen_loopback(port);
  ASSERT_GE(fd, 0);
  server = serve_once(fd, "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'v'));
  EXPECT_TRUE(os::http_get(url_for(port), 64, 3, body));
  EXPECT_EQ(body, std::string(64, 'v'));
  server.join();
  ::close(fd);
}

// A 404 answer fails and leaves the body empty even though text followed the headers.
TEST(HttpGet, ErrorStatusAndSilentServerFail) {
  int port = 0;
  int fd = listen_loopback(port);
  ASSERT_GE(fd, 0);
  std::thread server = serve_once(fd, "HTTP/1.0 404 Not Found\r\n\r\nno such page");
  std::string body;
  EXPECT_FALSE(os::http_get(url_for(port), 100, 3, body));
  EXPECT_EQ(body, "");
  server.join();
  ::close(fd);

  // A server that accepts and never answers: the time-out ends the wait.
  fd = listen_loopback(port);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  // Nobody calls accept, so the connection waits in the listen queue with no answer; a third
  // argument of 1 must end the call within 3 seconds.
  EXPECT_FALSE(os::http_get(url_for(port), 100, 1, body));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::close(fd);
}

// Only http addresses are fetched; a file: address fails with an empty body.
TEST(HttpGet, OnlyHttpAddressesAreAsked) {
  std::string body;
  EXPECT_FALSE(os::http_get("file:///etc/hostname", 100, 1, body));
  EXPECT_EQ(body, "");
}
