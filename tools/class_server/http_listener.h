// The class server's connections: one thread (the gate) takes every new
// connection and reads its request whole, within limits of size and time,
// while a bounded pool of workers answers the requests that have come in
// whole. A client that sends slowly, or sends nothing, holds only a place in
// the gate, never a worker; the gate keeps few such places for any one
// address. The answers are the library's (routes, handlers, the writing of
// the response), given the request from memory.
//
// What the gate refuses, before a worker sees it:
//   a head longer than kMaxHeadBytes                       431
//   a body announced or sent longer than the body limit     413 (chunked too)
//   a body compressed (Content-Encoding)                    415
//   a request not whole within kRequestSeconds               408
//   more than kMaxWaitingPerAddress waiting from an address  503
//   a request that would take the gate past what it holds    503
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The library queues only 5 connections that wait to be taken, unless
// told otherwise where it is built from its header (the Windows build).
#ifndef CPPHTTPLIB_LISTEN_BACKLOG
#define CPPHTTPLIB_LISTEN_BACKLOG 512
#endif
#include <httplib.h>

namespace class_server {

// The longest head of a request (its first line and its header lines).
inline constexpr std::size_t kMaxHeadBytes = 32u << 10;
// The time a connection has to bring its whole request, from when it was taken.
inline constexpr int kRequestSeconds = 15;
// Connections of one address that may wait in the gate for their requests.
inline constexpr std::size_t kMaxWaitingPerAddress = 64;

class HttpListener : public httplib::Server {
 public:
  // `workers`: how many requests are answered at once; `max_body`: the
  // longest body, whatever its transfer.
  HttpListener(std::size_t workers, std::size_t max_body);
  ~HttpListener() override;

  // The listening socket's queue of connections not yet taken, widened
  // where the library was built with its own small one: a class whose
  // pages connect at the same moment would otherwise see connections
  // refused and retried a second later.
  void WidenQueue();
  // Takes and answers connections until Shutdown; false when the address
  // was never bound.
  bool Serve();
  // Ends Serve: the gate closes what waits, the workers finish their answers.
  void Shutdown();

 private:
  struct Waiting;
  struct Sending;
  class Worker;
  enum class Taken { kWaiting, kWhole, kGone };
  // Reads what came on a waiting connection: it waits on (for more, or
  // refused and read on until it goes), its request is whole, or it went.
  Taken Take(Waiting& w);
  static void Refuse(Waiting& w, int status, const char* reason, const char* message);
  void Answer(std::shared_ptr<Waiting> w);
  static void Close(socket_t sock);
  // Wakes the gate for an answer handed to it.
  void Wake();
  // An answer the gate no longer holds.
  void Sent(const Sending& s);

  std::size_t workers_;
  std::size_t max_body_;
  std::atomic<bool> stopping_{false};
  // Answers handed by the workers to the gate, and what it holds of them.
  std::mutex sending_mutex_;
  std::vector<Sending> handed_;
  std::map<std::string, std::size_t> sending_per_address_;
  std::size_t sending_bytes_ = 0;
  int wake_[2] = {-1, -1};
};

}  // namespace class_server
