// A request and its answer as plain values: what the class server's
// handlers take and give, whatever carried them (the listener's sockets, or
// a test that calls the handlers directly).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace class_server {

struct Request {
  std::string method;  // GET, HEAD, POST...
  std::string path;    // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> params;   // the query's, decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  std::string body;
  std::string remote_addr;  // the client's numeric address

  // The first header of that name (any case), or empty.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The first parameter of that name, or empty.
  std::string Param(std::string_view name) const;
  // Adds a header (for building a request by hand).
  Request& With(std::string_view name, std::string value);
};

struct Response {
  int status = 200;
  std::string type;  // Content-Type; none when empty
  std::string body;
  // Headers besides the type and the length; one named like a default
  // header of the server's replaces it.
  std::vector<std::pair<std::string, std::string>> headers;
  // A stream of events instead of a body: called again and again, each call
  // setting the next piece to send, until it returns false (the end). The
  // connection's worker calls it for as long as the client takes the pieces.
  std::function<bool(std::string& piece)> stream;

  void SetHeader(std::string name, std::string value);
  std::string Header(std::string_view name) const;
};

// A handler of the server: one request in, its answer out.
using Handler = std::function<Response(const Request&)>;

// The request in `bytes` (a head, and a body of its Content-Length or in
// chunks, as the listener read it whole); nothing when its first line or a
// header line is malformed.
std::optional<Request> ParseRequest(std::string_view bytes, std::string remote_addr);

// %XX decoded; in a query also '+' as a space. Nothing for a malformed escape.
std::optional<std::string> PercentDecoded(std::string_view text, bool query);

// The answer's status line and header lines, with the server's default
// headers, a Content-Length (unless it is a stream, sent in chunks) and
// Connection: close.
std::string ResponseHead(const Response& response,
                         const std::vector<std::pair<std::string, std::string>>& default_headers);

// The reason phrase of a status.
const char* StatusReason(int status);

// Words as the server compares them (header names and values, a class
// list's fields): ASCII letters in lower case, spaces and tabs around taken
// away.
std::string Lowered(std::string_view text);
std::string_view Trimmed(std::string_view text);

}  // namespace class_server
