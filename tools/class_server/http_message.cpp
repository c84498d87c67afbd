// Requests read from their bytes, answers' heads written.
#include "class_server/http_message.h"

namespace class_server {

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale. Header names
// are compared through this in both Request and Response.
std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's bytes and must not outlive them; ParseRequest copies it
// into a string at once. Text made only of spaces and tabs comes back empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

// The -1 for a character that is no hex digit does two jobs: PercentDecoded refuses the escape on
// it, and the chunk reader in ParseRequest ends its run of size digits there.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts only visible ASCII without the listed separators, and at least one character.
// ParseRequest holds both the method and the header names to it.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == '(' || c == ')' || c == ',' || c == '/' || c == ':' || c == ';' || c == '<' ||
        c == '=' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '{' || c == '}' ||
        c == '"')
      return false;
  }
  return true;
}

// A header's value is sent as it stands: no line breaks may come into it.
std::string HeaderSafe(std::string_view value) {
  std::string out;
  for (const char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// Only the wanted name is lowered, so this relies on the stored names being in lower case already,
// as ParseRequest and With leave them. A name pushed into headers in another case would not be
// found.
std::string Request::Header(std::string_view name) const {
  const std::string key = Lowered(name);
  for (const auto& [n, v] : headers)
    if (n == key) return v;
  return {};
}

// Tells a header that is present with an empty value from one that is absent, which Header cannot.
bool Request::HasHeader(std::string_view name) const {
  const std::string key = Lowered(name);
  for (const auto& h : headers)
    if (h.first == key) return true;
  return false;
}

std::string Request::Param(std::string_view name) const {
  for (const auto& [n, v] : params)
    if (n == name) return v;
  return {};
}

// Appends without replacing: after a second call with the same name, Header still gives the first
// value.
Request& Request::With(std::string_view name, std::string value) {
  headers.emplace_back(Lowered(name), std::move(value));
  return *this;
}

// Replaces the value of the first header whose name matches in any case, keeping its place and its
// spelling; otherwise appends.
void Response::SetHeader(std::string name, std::string value) {
  const std::string key = Lowered(name);
  for (auto& h : headers) {
    if (Lowered(h.first) == key) {
      h.second = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

// Response keeps names as the handler spelled them, so both sides are lowered here.
std::string Response::Header(std::string_view name) const {
  const std::string key = Lowered(name);
  for (const auto& [n, v] : headers)
    if (Lowered(n) == key) return v;
  return {};
}

std::optional<std::string> PercentDecoded(std::string_view text, bool query) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie within the text: "%41" has size 3 and passes at i = 0, while "%4" is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      // Together with the loop's own step this passes the whole escape, so a decoded '%' is not
      // decoded again: "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && query) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Everything kept is copied into the Request, so `bytes` need not outlive the call.
std::optional<Request> ParseRequest(std::string_view bytes, std::string remote_addr) {
  Request request;
  request.remote_addr = std::move(remote_addr);
  const std::size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return std::nullopt;
  const std::size_t line_end = bytes.find("\r\n");
  const std::string_view first = bytes.substr(0, line_end);
  // METHOD SP TARGET SP HTTP/1.x
  const std::size_t space1 = first.find(' ');
  // When there is no first space, npos is carried over, and the one test below covers both missing
  // spaces.
  const std::size_t space2 = space1 == std::string_view::npos ? space1 : first.find(' ', space1 + 1);
  if (space2 == std::string_view::npos || first.find(' ', space2 + 1) != std::string_view::npos) return std::nullopt;
  request.method = std::string(first.substr(0, space1));
  const std::string_view target = first.substr(space1 + 1, space2 - space1 - 1);
  const std::string_view version = first.substr(space2 + 1);
  if (!IsToken(request.method) || (version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() ||
      target.front() != '/')
    return std::nullopt;
  // The target is split before anything is decoded, so an escaped "%3F" stays part of the path.
  // Without a '?', npos makes substr take the whole target.
  const std::size_t question = target.find('?');
  const auto path = PercentDecoded(target.substr(0, question), false);
  if (!path) return std::nullopt;
  request.path = *path;
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    // Pairs are cut at '&' and '=' before decoding: "a=1&b=x%26y" gives a = "1" and b = "x&y".
    // Empty pairs, as in "a=1&&b=2", are skipped, and a name without '=' gets an empty value.
    while (!query.empty()) {
      const std::size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      if (pair.empty()) continue;
      const std::size_t eq = pair.find('=');
      const auto name = PercentDecoded(pair.substr(0, eq), true);
      const auto value =
          PercentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!name || !value) return std::nullopt;
      request.params.emplace_back(*name, *value);
    }
  }
  bool chunked = false;
  std::size_t at = line_end + 2;
  // The last header line ends with the line break at head_end, so line starts lie below head_end +
  // 2. With no headers, line_end equals head_end and the loop does not run.
  while (at < head_end + 2) {
    const std::size_t end = bytes.find("\r\n", at);
    const std::string_view line = bytes.substr(at, end - at);
    const std::size_t colon = line.find(':');
    // The name is tested untrimmed, so a space before the colon, or a line that begins with a
    // space, makes the request malformed.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return std::nullopt;
    std::string name = Lowered(line.substr(0, colon));
    std::string value(Trimmed(line.substr(colon + 1)));
    if (name == "transfer-encoding" && Lowered(value) == "chunked") chunked = true;
    request.headers.emplace_back(std::move(name), std::move(value));
    at = end + 2;
  }
  const std::string_view rest = bytes.substr(head_end + 4);
  if (!chunked) {
    request.body = std::string(rest);
    return request;
  }
  // Chunks: a size in hexadecimal (and extensions) on a line, the bytes, a line end.
  std::size_t pos = 0;
  for (;;) {
    const std::size_t size_end = rest.find("\r\n", pos);
    if (size_end == std::string_view::npos) return std::nullopt;
    std::size_t size = 0;
    std::size_t digits = 0;
    for (std::size_t i = pos; i < size_end && HexValue(rest[i]) >= 0; ++i, ++digits) {
      // Eight hex digits at most, leading zeros included, keep the size within 32 bits.
      if (digits >= 8) return std::nullopt;
      size = size * 16 + static_cast<std::size_t>(HexValue(rest[i]));
    }
    if (digits == 0) return std::nullopt;
    if (size == 0) return request;
    // The chunk's bytes and its line end must be there before anything is copied. For
    // "4\r\nabcd\r\n0\r\n\r\n", size_end is 1 and 1 + 2 + 4 + 2 = 9 bytes are needed; pos then
    // becomes 9, where the zero size ends the body.
    if (rest.size() < size_end + 2 + size + 2) return std::nullopt;
    request.body.append(rest.substr(size_end + 2, size));
    pos = size_end + 2 + size + 2;
  }
}

const char* StatusReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    // Also a plain string, never null, since ResponseHead appends the result directly.
    default: return "Unknown";
  }
}

std::string ResponseHead(const Response& response,
                         const std::vector<std::pair<std::string, std::string>>& default_headers) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + StatusReason(response.status) + "\r\n";
  auto put = [&](std::string_view name, std::string_view value) {
    head.append(name);
    head += ": ";
    head += HeaderSafe(value);
    head += "\r\n";
  };
  // A default gives way to a header of the same name, in any case, that the response sets with a
  // value.
  for (const auto& [name, value] : default_headers)
    if (response.Header(name).empty()) put(name, value);
  for (const auto& [name, value] : response.headers) put(name, value);
  if (!response.type.empty()) put("Content-Type", response.type);
  // Only one of the two framings is written: a stream's length is not known when its head goes
  // out.
  if (response.stream) {
    put("Transfer-Encoding", "chunked");
  } else {
    put("Content-Length", std::to_string(response.body.size()));
  }
  put("Connection", "close");
  head += "\r\n";
  return head;
}

}  // namespace class_server
