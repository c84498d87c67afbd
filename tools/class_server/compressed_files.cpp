// The page's files gzip'd once and sent so to the browsers that accept it.
#include "class_server/compressed_files.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <optional>

namespace class_server {

namespace {

// Compares without regard to ASCII case; the casts matter because tolower is undefined for a
// negative char.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether one element of the header ("gzip", "gzip;q=0.5", "*;q=0") has a
// weight above 0.
bool Weighted(std::string_view parameters) {
  // Each pass cuts one parameter off the front, and those other than q are skipped.
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view p = Trimmed(parameters.substr(0, semicolon));
    // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
    // text and the loop would never end.
    parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      // Copied because strtod needs a terminating zero, which a view into the header lacks.
      const std::string value(Trimmed(p.substr(2)));
      char* end = nullptr;
      const double q = std::strtod(value.c_str(), &end);
      // A q without a number counts as a refusal: for "q=" strtod stops where it began, while
      // "q=0.5" gives true.
      return end != value.c_str() && q > 0;
    }
  }
  return true;
}

}  // namespace

bool AcceptsGzip(std::string_view accept_encoding) {
  // Empty means not named, which differs from refused: "br, *;q=0.1" leaves gzip empty, so the
  // star decides and the answer is true.
  std::optional<bool> gzip, any;
  while (!accept_encoding.empty()) {
    const std::size_t comma = accept_encoding.find(',');
    const std::string_view element = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const std::size_t semicolon = element.find(';');
    const std::string_view name = Trimmed(element.substr(0, semicolon));
    const bool weighted = semicolon == std::string_view::npos || Weighted(element.substr(semicolon + 1));
    if (SameLetters(name, "gzip") || SameLetters(name, "x-gzip"))
      gzip = weighted;
    else if (name == "*")
      any = weighted;
  }
  return gzip ? *gzip : any.value_or(false);
}

std::string Gzipped(std::string_view bytes) {
  z_stream z{};
  // 15 bits of window, and 16 more for a gzip header and trailer.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH can
  // complete.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Empty input ends here too, since the gzip header and trailer alone outgrow it.
  if (result != Z_STREAM_END || out.size() >= bytes.size()) return {};
  return out;
}

void CompressedFiles::Add(const std::string& path, std::string_view bytes) {
  std::string gzipped = Gzipped(bytes);
  // Drops what an earlier Add left under this path, or Send would go on serving the old content.
  if (gzipped.empty())
    gzipped_.erase(path);
  else
    gzipped_[path] = std::move(gzipped);
}

// The caller passes the same bytes that Add was given, as the stored form is not compared with
// them.
void CompressedFiles::Send(const Request& request, Response& response, const std::string& path,
                           const std::string& bytes, const std::string& type) const {
  // Whichever form goes, a cache must ask by the request's encodings.
  response.SetHeader("Vary", "Accept-Encoding");
  const auto found = gzipped_.find(path);
  const bool gzip = found != gzipped_.end() && AcceptsGzip(request.Header("Accept-Encoding"));
  if (gzip) response.SetHeader("Content-Encoding", "gzip");
  response.type = type;
  response.body = gzip ? found->second : bytes;
}

}  // namespace class_server
