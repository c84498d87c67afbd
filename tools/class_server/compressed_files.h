// The page's files sent gzip'd to a browser that accepts it: each file is
// compressed once, when the server starts, and sent as it stands to every
// pupil whose browser says "gzip" in its Accept-Encoding, with
// Content-Encoding to say so and Vary so that a cache between them keeps
// both forms apart. A browser that does not accept it gets the file as it is.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "class_server/http_message.h"

namespace class_server {

// Whether an Accept-Encoding header accepts gzip: named (or "*") without
// q=0; a "gzip;q=0" refuses it whatever "*" says.
bool AcceptsGzip(std::string_view accept_encoding);

// The bytes gzip'd at the best compression; empty when that would not make
// them smaller.
std::string Gzipped(std::string_view bytes);

class CompressedFiles {
 public:
  // The file served under `path`, compressed now.
  void Add(const std::string& path, std::string_view bytes);
  // The file's bytes (of `type`) into the response: the compressed ones
  // when the request accepts them and there are any.
  void Send(const Request& request, Response& response, const std::string& path,
            const std::string& bytes, const std::string& type) const;

 private:
  std::map<std::string, std::string> gzipped_;  // by path; only the files it made smaller
};

}  // namespace class_server
