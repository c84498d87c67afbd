// The gate that reads requests whole, and the workers that answer them.
#include "class_server/http_listener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace class_server {
namespace {

#ifdef _WIN32
static_assert(sizeof(SocketHandle) == sizeof(SOCKET));
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
using Poll = WSAPOLLFD;
int PollSockets(Poll* fds, std::size_t n, int ms) { return WSAPoll(fds, static_cast<ULONG>(n), ms); }
void CloseSocket(SocketHandle s) { closesocket(s); }
void SetBlocking(SocketHandle s, bool blocking) {
  u_long on = blocking ? 0 : 1;
  ioctlsocket(s, FIONBIO, &on);
}
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
constexpr int kSendFlags = 0;
#else
constexpr SocketHandle kNoSocket = -1;
using Poll = pollfd;
int PollSockets(Poll* fds, std::size_t n, int ms) { return ::poll(fds, static_cast<nfds_t>(n), ms); }
void CloseSocket(SocketHandle s) { ::close(s); }
void SetBlocking(SocketHandle s, bool blocking) {
  const int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// A refused connection is read on, its bytes thrown away, this long after
// its answer, so that a client still sending its body reads the answer
// instead of a reset connection.
constexpr int64_t kDrainMs = 2000;
// The most the gate holds of requests that are not yet whole, together.
constexpr std::size_t kMaxHeldBytes = 64u << 20;
// The most the gate holds of answers its clients have not yet read: for
// one address, and for all together; a client past that gets no more.
constexpr std::size_t kMaxSendingPerAddress = 16u << 20;
constexpr std::size_t kMaxSendingBytes = 128u << 20;
// The time a client has to read an answer that the gate sends on.
constexpr int kAnswerSeconds = 60;
// The time a client of a stream of events has to take each piece.
constexpr int kStreamWriteMs = 10000;
// Streams of events at once (teachers' pages), each on a thread of its own.
constexpr int kMaxStreams = 64;
// Requests come whole that wait for a worker, at most.
constexpr std::size_t kMaxQueued = 20000;
// How often the gate looks whether it is to stop, when nothing comes (and
// on Windows, where no pipe wakes it, for answers the workers hand on).
#ifdef _WIN32
constexpr int kGatePollMs = 10;
#else
constexpr int kGatePollMs = 200;
#endif

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The numeric address of the connection's other end, and its port.
std::string PeerAddress(SocketHandle s, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  port = 0;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  return text;
}

// A short answer of the gate's own, in the JSON the server's answers have.
std::string Refusal(int status, const char* reason, const char* message) {
  const std::string body = std::string("{\"error\":\"") + message + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A fixed number of threads that take jobs in their order.
class Pool {
 public:
  explicit Pool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Pool() { Finish(); }
  // False, the job not taken, when `most` jobs wait already.
  bool Add(std::function<void()> job, std::size_t most) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.size() >= most) return false;
      jobs_.push_back(std::move(job));
    }
    added_.notify_one();
    return true;
  }
  // Does the jobs given, then ends the threads.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    added_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        added_.wait(lock, [&] { return finishing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<std::function<void()>> jobs_;
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

// A connection in the gate: what it has sent so far, and what the head said.
struct HttpListener::Waiting {
  SocketHandle sock;
  std::string address;
  int port = 0;
  int64_t deadline_ms = 0;
  std::string bytes;
  std::size_t head_end = 0;  // past the empty line; 0 until the head is whole
  std::optional<std::size_t> length;
  bool chunked = false;
  std::size_t chunk_at = 0;  // where the next chunk's size line begins
  std::size_t body_bytes = 0;
  bool draining = false;  // answered and refused: read on and thrown away
};

// An answer that the gate sends on, as fast as its client reads it.
struct HttpListener::Sending {
  SocketHandle sock;
  std::string address;
  std::string bytes;
  std::size_t at = 0;
  int64_t deadline_ms = 0;
};

HttpListener::HttpListener(Handler handler, std::vector<std::pair<std::string, std::string>> default_headers,
                           std::size_t workers, std::size_t max_body)
    : handler_(std::move(handler)),
      default_headers_(std::move(default_headers)),
      workers_(workers),
      max_body_(max_body),
      listener_(kNoSocket) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

HttpListener::~HttpListener() {
  const SocketHandle s = listener_.exchange(kNoSocket);
  if (s != kNoSocket) CloseSocket(s);
#ifdef _WIN32
  WSACleanup();
#endif
}

int HttpListener::Bind(const std::string& host, int port, bool& in_use) {
  in_use = false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) return 0;
  int bound = 0;
  for (addrinfo* a = found; a != nullptr && bound == 0; a = a->ai_next) {
    const SocketHandle s = static_cast<SocketHandle>(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (s == kNoSocket) continue;
#ifndef _WIN32
    // Not handed on to a program the server starts.
    fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
    // The address is this server's alone: a second server must not listen
    // on it beside the first (SO_REUSEPORT is never set), or the pupils'
    // requests would go to either. A quick restart may still take the
    // address over from connections that are closing (SO_REUSEADDR, which
    // on Windows would let another take it over, hence SO_EXCLUSIVEADDRUSE
    // there).
    int yes = 1;
#ifdef _WIN32
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    // A class whose pages connect at the same moment would see
    // connections refused and retried a second later behind a short queue.
    if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || ::listen(s, 512) != 0) {
#ifdef _WIN32
      const int code = WSAGetLastError();
      in_use = in_use || code == WSAEADDRINUSE || code == WSAEACCES;
#else
      in_use = in_use || errno == EADDRINUSE;
#endif
      CloseSocket(s);
      continue;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      if (address.ss_family == AF_INET) bound = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
      if (address.ss_family == AF_INET6) bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    if (bound == 0) {
      CloseSocket(s);
      continue;
    }
    const SocketHandle old = listener_.exchange(s);
    if (old != kNoSocket) CloseSocket(old);
  }
  freeaddrinfo(found);
  return bound;
}

void HttpListener::Shutdown() { stopping_ = true; }

// Refused: the answer now, and the rest of what comes thrown away.
void HttpListener::Refuse(Waiting& w, int status, const char* reason, const char* message) {
  const std::string answer = Refusal(status, reason, message);
  ::send(w.sock, answer.data(), static_cast<int>(answer.size()), kSendFlags);
#ifdef _WIN32
  ::shutdown(w.sock, SD_SEND);
#else
  ::shutdown(w.sock, SHUT_WR);
#endif
  w.draining = true;
  w.deadline_ms = SteadyMs() + kDrainMs;
  std::string().swap(w.bytes);
}

HttpListener::Taken HttpListener::Take(Waiting& w) {
  char buffer[16384];
  for (;;) {
    const auto n = ::recv(w.sock, buffer, sizeof buffer, 0);
    if (n == 0) return Taken::kGone;
    if (n < 0) return WouldBlock() ? Taken::kWaiting : Taken::kGone;
    if (w.draining) continue;
    w.bytes.append(buffer, static_cast<std::size_t>(n));
    auto refuse = [&](int status, const char* reason, const char* message) {
      Refuse(w, status, reason, message);
      return Taken::kWaiting;
    };
    constexpr const char* kTooLarge = "Payload Too Large";
    constexpr const char* kHeadTooLarge = "Request Header Fields Too Large";
    if (w.head_end == 0) {
      const std::size_t end = w.bytes.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (w.bytes.size() > kMaxHeadBytes) return refuse(431, kHeadTooLarge, "the request's head is too large");
        continue;
      }
      w.head_end = end + 4;
      if (w.head_end > kMaxHeadBytes) return refuse(431, kHeadTooLarge, "the request's head is too large");
      // The header lines that tell how the body comes.
      bool transfer = false;
      std::size_t expect_line = 0, expect_line_end = 0;
      std::size_t at = w.bytes.find("\r\n") + 2;
      while (at < end + 2) {
        const std::size_t line_end = w.bytes.find("\r\n", at);
        const std::string_view line(w.bytes.data() + at, line_end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
          const std::string name = Lowered(Trimmed(line.substr(0, colon)));
          const std::string value = Lowered(Trimmed(line.substr(colon + 1)));
          if (name == "content-length") {
            std::size_t v = 0;
            bool digits = !value.empty() && value.size() <= 18;
            for (const char c : value) {
              if (c < '0' || c > '9') digits = false;
              v = v * 10 + static_cast<std::size_t>(c - '0');
            }
            if (!digits || (w.length && *w.length != v)) return refuse(400, "Bad Request", "a bad Content-Length");
            w.length = v;
          } else if (name == "transfer-encoding") {
            transfer = true;
            w.chunked = value == "chunked";
          } else if (name == "content-encoding" && value != "identity") {
            return refuse(415, "Unsupported Media Type", "a request's body is sent uncompressed");
          } else if (name == "expect" && value == "100-continue") {
            expect_line = at;
            expect_line_end = line_end + 2;
          }
        }
        at = line_end + 2;
      }
      if (transfer && (!w.chunked || w.length)) return refuse(400, "Bad Request", "a body of an unknown transfer");
      if (w.length && *w.length > max_body_) return refuse(413, kTooLarge, "the request is too large");
      if (expect_line_end != 0) {
        // Answered here, and the line taken out: the library would answer
        // it again.
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        ::send(w.sock, kContinue, static_cast<int>(sizeof kContinue - 1), kSendFlags);
        w.bytes.erase(expect_line, expect_line_end - expect_line);
        w.head_end -= expect_line_end - expect_line;
      }
      w.chunk_at = w.head_end;
    }
    if (!w.chunked) {
      const std::size_t whole = w.head_end + w.length.value_or(0);
      if (w.bytes.size() < whole) continue;
      w.bytes.resize(whole);
      return Taken::kWhole;
    }
    // A chunked body counts each chunk's size as its size line comes; nor
    // may a body of tiny chunks pass the limit by its size lines.
    if (w.bytes.size() - w.head_end > 2 * max_body_ + 4096) return refuse(413, kTooLarge, "the request is too large");
    for (;;) {
      const std::size_t line_end = w.bytes.find("\r\n", w.chunk_at);
      if (line_end == std::string::npos) {
        if (w.bytes.size() - w.chunk_at > 1024) return refuse(400, "Bad Request", "a bad chunk");
        break;
      }
      std::size_t size = 0;
      std::size_t digits = 0;
      for (std::size_t i = w.chunk_at; i < line_end; ++i) {
        const char c = w.bytes[i];
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0) break;
        if (++digits > 8) return refuse(413, kTooLarge, "the request is too large");
        size = size * 16 + static_cast<std::size_t>(v);
      }
      if (digits == 0) return refuse(400, "Bad Request", "a bad chunk");
      if (w.body_bytes + size > max_body_) return refuse(413, kTooLarge, "the request is too large");
      if (size == 0) {
        // The last chunk, then trailer lines up to an empty one.
        const std::size_t trailer_end = w.bytes.find("\r\n\r\n", line_end);
        if (trailer_end == std::string::npos) break;
        w.bytes.resize(trailer_end + 4);
        return Taken::kWhole;
      }
      if (w.bytes.size() < line_end + 2 + size + 2) break;
      w.body_bytes += size;
      w.chunk_at = line_end + 2 + size + 2;
    }
  }
}

// Sends all of `bytes` on a blocking socket, each part within the time.
static bool SendAll(SocketHandle sock, std::string_view bytes, int timeout_ms) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    Poll p{};
    p.fd = sock;
    p.events = POLLOUT;
    if (PollSockets(&p, 1, timeout_ms) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    const auto n = ::send(sock, bytes.data() + sent,
                          static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1u << 20)), kSendFlags);
    if (n < 0 && WouldBlock()) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void HttpListener::Stream(SocketHandle sock, const std::string& head, Response& response) {
  if (!SendAll(sock, head, kStreamWriteMs)) return;
  std::string piece;
  char size[24];
  while (response.stream(piece)) {
    if (piece.empty()) continue;
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    if (!SendAll(sock, std::string(size) + piece + "\r\n", kStreamWriteMs)) return;
    piece.clear();
  }
  SendAll(sock, "0\r\n\r\n", kStreamWriteMs);
}

void HttpListener::Answer(std::shared_ptr<Waiting> w) {
  std::optional<Request> request = ParseRequest(w->bytes, w->address);
  std::string().swap(w->bytes);
  Response response;
  if (!request) {
    response.status = 400;
    response.type = "application/json";
    response.body = "{\"error\":\"a request that is no HTTP\"}";
  } else {
    try {
      response = handler_(*request);
    } catch (const std::exception&) {
      response = Response{};
      response.status = 500;
      response.type = "application/json";
      response.body = "{\"error\":\"the server failed on this request\"}";
    }
  }
  if (response.stream) {
    // A stream of events lasts as long as its page: it gets a thread of its
    // own, so that the workers stay free for the pupils' requests; only so
    // many at once.
    if (streams_.fetch_add(1) >= kMaxStreams) {
      --streams_;
      response = Response{};
      response.status = 503;
      response.type = "application/json";
      response.body = "{\"error\":\"too many teacher's pages are open\"}";
    } else {
      const std::string head = ResponseHead(response, default_headers_);
      std::thread([this, w, head, stream = std::move(response)]() mutable {
        SetBlocking(w->sock, true);
        Stream(w->sock, head, stream);
        Close(w->sock);
        stream = Response{};
        --streams_;
      }).detach();
      return;
    }
  }
  const std::string head = ResponseHead(response, default_headers_);
  auto kept = std::make_optional<std::string>(head);
  if (!request || request->method != "HEAD") *kept += response.body;
  std::string().swap(response.body);
  {
    // What the socket takes at once (most answers whole); the gate sends
    // the rest, within what it holds of answers for the address and for all.
    SetBlocking(w->sock, false);
    std::size_t sent = 0;
    while (sent < kept->size()) {
      const auto n = ::send(w->sock, kept->data() + sent,
                            static_cast<int>(std::min<std::size_t>(kept->size() - sent, 1u << 20)), kSendFlags);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (sent < kept->size()) {
      kept->erase(0, sent);
      std::lock_guard<std::mutex> lock(sending_mutex_);
      std::size_t& address_bytes = sending_per_address_[w->address];
      if (address_bytes + kept->size() <= kMaxSendingPerAddress && sending_bytes_ + kept->size() <= kMaxSendingBytes) {
        address_bytes += kept->size();
        sending_bytes_ += kept->size();
        handed_.push_back({w->sock, w->address, std::move(*kept), 0, SteadyMs() + kAnswerSeconds * 1000});
        Wake();
        return;
      }
      // A client that reads none of what it asked for gets no more.
      if (address_bytes == 0) sending_per_address_.erase(w->address);
    }
  }
  Close(w->sock);
}

void HttpListener::Close(SocketHandle sock) {
#ifdef _WIN32
  ::shutdown(sock, SD_SEND);
#else
  ::shutdown(sock, SHUT_WR);
#endif
  CloseSocket(sock);
}

void HttpListener::Wake() {
#ifndef _WIN32
  if (wake_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
  }
#endif
}

void HttpListener::Sent(const Sending& s) {
  std::lock_guard<std::mutex> lock(sending_mutex_);
  const std::size_t left = s.bytes.size();
  sending_bytes_ -= left;
  auto it = sending_per_address_.find(s.address);
  if (it != sending_per_address_.end() && (it->second -= left) == 0) sending_per_address_.erase(it);
}

bool HttpListener::Serve() {
  const SocketHandle listener = listener_;
  if (listener == kNoSocket) return false;
  SetBlocking(listener, false);
#ifndef _WIN32
  if (::pipe(wake_) == 0) {
    for (const int fd : wake_) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
#endif
  Pool pool(workers_);
  std::vector<Sending> sending;
  std::vector<std::shared_ptr<Waiting>> waiting;
  std::map<std::string, std::size_t> per_address;
  std::vector<Poll> polls;
  std::size_t held_bytes = 0;  // of the requests in the gate, together
  auto forget = [&](std::size_t i, bool close) {
    Waiting& w = *waiting[i];
    held_bytes -= w.bytes.size();
    if (--per_address[w.address] == 0) per_address.erase(w.address);
    if (close) CloseSocket(w.sock);
    waiting[i] = std::move(waiting.back());
    waiting.pop_back();
  };
  // Reads what is there; a request come whole goes to a worker. False
  // when the connection left the gate.
  auto take = [&](std::size_t i) {
    Waiting& w = *waiting[i];
    held_bytes -= w.bytes.size();
    const Taken taken = Take(w);
    held_bytes += w.bytes.size();
    // The gate holds only so much of requests not yet whole, however many
    // clients send them: past that, the one that brought more is refused.
    if (taken == Taken::kWaiting && !w.draining && held_bytes > kMaxHeldBytes) {
      held_bytes -= w.bytes.size();
      Refuse(w, 503, "Service Unavailable", "the server is busy: try again");
    }
    switch (taken) {
      case Taken::kWaiting: return;
      case Taken::kGone: forget(i, true); return;
      case Taken::kWhole: {
        std::shared_ptr<Waiting> whole = waiting[i];
        forget(i, false);
        // The workers' queue is bounded too: past it, a request is told to
        // come again (a page sends its lines again by itself).
        if (!pool.Add([this, whole] { Answer(whole); }, kMaxQueued)) {
          const std::string answer = Refusal(503, "Service Unavailable", "the server is busy: try again");
          ::send(whole->sock, answer.data(), static_cast<int>(answer.size()), kSendFlags);
          CloseSocket(whole->sock);
        }
        return;
      }
    }
  };
  while (!stopping_) {
    {
      std::lock_guard<std::mutex> lock(sending_mutex_);
      for (Sending& s : handed_) sending.push_back(std::move(s));
      handed_.clear();
    }
    polls.clear();
    Poll p{};
    p.fd = listener;
    p.events = POLLIN;
    polls.push_back(p);
    int64_t next_deadline = SteadyMs() + kGatePollMs;
    for (const auto& w : waiting) {
      p.fd = w->sock;
      polls.push_back(p);
      next_deadline = std::min(next_deadline, w->deadline_ms);
    }
    p.events = POLLOUT;
    for (const Sending& s : sending) {
      p.fd = s.sock;
      polls.push_back(p);
      next_deadline = std::min(next_deadline, s.deadline_ms);
    }
#ifndef _WIN32
    p.fd = wake_[0];
    p.events = POLLIN;
    if (wake_[0] >= 0) polls.push_back(p);
#endif
    const int wait_ms = static_cast<int>(std::clamp<int64_t>(next_deadline - SteadyMs(), 0, kGatePollMs));
    if (PollSockets(polls.data(), polls.size(), wait_ms) < 0 && !WouldBlock()) break;
#ifndef _WIN32
    if (wake_[0] >= 0 && polls.back().revents != 0) {
      char drain[256];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
#endif
    // Answers sent on as their clients take them, or given up at their time.
    {
      const int64_t now = SteadyMs();
      const std::size_t first = 1 + waiting.size();
      for (std::size_t k = sending.size(); k-- > 0;) {
        Sending& s = sending[k];
        bool done = false;
        if (polls[first + k].revents != 0) {
          for (;;) {
            const auto n = ::send(s.sock, s.bytes.data() + s.at,
                                  static_cast<int>(std::min<std::size_t>(s.bytes.size() - s.at, 1u << 20)), kSendFlags);
            if (n <= 0) {
              done = !WouldBlock();
              break;
            }
            s.at += static_cast<std::size_t>(n);
            if (s.at == s.bytes.size()) {
              done = true;
              break;
            }
          }
        }
        if (done || s.deadline_ms <= now) {
          Sent(s);
          Close(s.sock);
          sending[k] = std::move(sending.back());
          sending.pop_back();
        }
      }
    }
    // The connections that sent something, from the last, so that the
    // ones moved in place of a finished one were looked at already.
    for (std::size_t k = polls.size(); k-- > 1;) {
      if (polls[k].revents == 0) continue;
      const std::size_t i = k - 1;
      if (i < waiting.size() && waiting[i]->sock == polls[k].fd) take(i);
    }
    // Requests not whole in time.
    const int64_t now = SteadyMs();
    for (std::size_t i = waiting.size(); i-- > 0;) {
      Waiting& w = *waiting[i];
      if (w.deadline_ms > now) continue;
      if (!w.draining) {
        const std::string answer = Refusal(408, "Request Timeout", "the request did not come in time");
        ::send(w.sock, answer.data(), static_cast<int>(answer.size()), kSendFlags);
      }
      forget(i, true);
    }
    // New connections, each read at once: a page's request is mostly
    // there already, and leaves the gate as it comes.
    if ((polls[0].revents & POLLIN) == 0) continue;
    for (int taken = 0; taken < 256; ++taken) {
      const SocketHandle s = ::accept(listener, nullptr, nullptr);
      if (s == kNoSocket) break;
#ifndef _WIN32
      // Not handed on to the report's child process.
      fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
      auto w = std::make_shared<Waiting>();
      w->sock = s;
      w->address = PeerAddress(s, w->port);
      w->deadline_ms = SteadyMs() + kRequestSeconds * 1000;
      SetBlocking(s, false);
      int yes = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
      std::size_t& count = per_address[w->address];
      if (count >= kMaxWaitingPerAddress) {
        const std::string answer = Refusal(503, "Service Unavailable", "too many connections from this computer");
        ::send(s, answer.data(), static_cast<int>(answer.size()), kSendFlags);
        CloseSocket(s);
        continue;
      }
      ++count;
      waiting.push_back(std::move(w));
      take(waiting.size() - 1);
    }
  }
  for (std::size_t i = waiting.size(); i-- > 0;) forget(i, true);
  pool.Finish();
  // The streams end with the server's stop, or when their pages go.
  for (int i = 0; i < 2000 && streams_ > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    std::lock_guard<std::mutex> lock(sending_mutex_);
    for (Sending& s : handed_) sending.push_back(std::move(s));
    handed_.clear();
  }
  for (const Sending& s : sending) {
    Sent(s);
    Close(s.sock);
  }
#ifndef _WIN32
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
#endif
  const SocketHandle s = listener_.exchange(kNoSocket);
  if (s != kNoSocket) CloseSocket(s);
  return true;
}

}  // namespace class_server
