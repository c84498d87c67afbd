// The class server's connections: one thread (the gate) takes every new
// connection and reads its request whole, within limits of size and time,
// while a bounded pool of workers answers the requests that have come in
// whole. A client that sends slowly, or sends nothing, holds only a place in
// the gate, never a worker; the gate keeps few such places for any one
// address. A worker reads the request into a plain Request, has the
// server's handler answer it, and writes the Response; the gate sends on
// what a client that reads slowly has not yet taken.
//
// What the gate refuses, before a worker sees it:
//   a head longer than kMaxHeadBytes                       431
//   a body announced or sent longer than the body limit     413 (chunked too)
//   a body compressed (Content-Encoding)                    415
//   a request not whole within kRequestSeconds               408
//   more than kMaxWaitingPerAddress waiting from an address  503
//   a request that would take the gate past what it holds    503
// and a worker: a first line or header line that is no HTTP  400
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "class_server/http_message.h"

namespace class_server {

// The longest head of a request (its first line and its header lines).
inline constexpr std::size_t kMaxHeadBytes = 32u << 10;
// The time a connection has to bring its whole request, from when it was taken.
inline constexpr int kRequestSeconds = 15;
// Connections of one address that may wait in the gate for their requests.
inline constexpr std::size_t kMaxWaitingPerAddress = 64;

// A socket of the system (a SOCKET on Windows, a file descriptor elsewhere).
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif

class HttpListener {
 public:
  // `workers`: how many requests are answered at once; `max_body`: the
  // longest body, whatever its transfer; `default_headers` go with every
  // answer that does not name them itself.
  HttpListener(Handler handler, std::vector<std::pair<std::string, std::string>> default_headers,
               std::size_t workers, std::size_t max_body);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Listens on the address (port 0: any free one): the port, or 0 when it
  // cannot, `in_use` telling whether another has the address.
  int Bind(const std::string& host, int port, bool& in_use);
  // Takes and answers connections until Shutdown; false when the address
  // was never bound.
  bool Serve();
  // Ends Serve: the gate closes what waits, the workers finish their answers.
  void Shutdown();

 private:
  struct Waiting;
  struct Sending;
  enum class Taken { kWaiting, kWhole, kGone };
  // Reads what came on a waiting connection: it waits on (for more, or
  // refused and read on until it goes), its request is whole, or it went.
  Taken Take(Waiting& w);
  static void Refuse(Waiting& w, int status, const char* reason, const char* message);
  void Answer(std::shared_ptr<Waiting> w);
  // Sends the pieces of a stream of events in chunks, as the client takes them.
  static void Stream(SocketHandle sock, const std::string& head, Response& response);
  static void Close(SocketHandle sock);
  // Wakes the gate for an answer handed to it.
  void Wake();
  // An answer the gate no longer holds.
  void Sent(const Sending& s);

  Handler handler_;
  std::vector<std::pair<std::string, std::string>> default_headers_;
  std::size_t workers_;
  std::size_t max_body_;
  std::atomic<SocketHandle> listener_;
  std::atomic<int> streams_{0};  // streams of events being sent
  std::atomic<bool> stopping_{false};
  // Answers handed by the workers to the gate, and what it holds of them.
  std::mutex sending_mutex_;
  std::vector<Sending> handed_;
  std::map<std::string, std::size_t> sending_per_address_;
  std::size_t sending_bytes_ = 0;
  int wake_[2] = {-1, -1};
};

}  // namespace class_server
