// The zip archive's records as the format lays them out: for each entry a
// local header and its data, then the central directory (one header per
// entry) and its end record. Numbers are little-endian.
#include "zip_writer.h"

#include <zlib.h>

#include <limits>

namespace kvtool::zip {
namespace {

// Well below the 32-bit limits of sizes and offsets.
constexpr std::size_t kLargestArchive = 1u << 31;
constexpr uint16_t kVersionNeeded = 20;    // 2.0: deflate
constexpr uint16_t kUtf8Names = 1u << 11;  // general purpose flag: names are UTF-8
constexpr uint16_t kStored = 0, kDeflated = 8;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// Raw deflate (no zlib header), as a zip entry holds it; false when zlib fails.
bool Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

struct Written {
  uint32_t crc = 0, compressed = 0, size = 0, offset = 0;
  uint16_t method = kStored;
};

}  // namespace

std::vector<uint8_t> Archive(std::span<const Entry> entries, const Stamp& stamp, std::string* error) {
  const uint16_t dos_time = static_cast<uint16_t>((stamp.hour << 11) | (stamp.minute << 5) | (stamp.second / 2));
  const uint16_t dos_date =
      static_cast<uint16_t>(((stamp.year < 1980 ? 0 : stamp.year - 1980) << 9) | (stamp.month << 5) | stamp.day);
  std::vector<uint8_t> out;
  std::vector<Written> written;
  if (entries.size() > std::numeric_limits<uint16_t>::max()) {
    *error = "too many files for a zip archive";
    return {};
  }
  for (const Entry& entry : entries) {
    if (entry.bytes.size() > kLargestArchive || entry.name.size() > 0xffff || out.size() > kLargestArchive) {
      *error = entry.name + ": too large for a zip archive";
      return {};
    }
    Written w;
    w.offset = static_cast<uint32_t>(out.size());
    w.size = static_cast<uint32_t>(entry.bytes.size());
    w.crc = static_cast<uint32_t>(crc32(0, entry.bytes.data(), static_cast<uInt>(entry.bytes.size())));
    std::vector<uint8_t> deflated;
    if (!Deflate(entry.bytes, deflated)) {
      *error = entry.name + ": zlib could not compress it";
      return {};
    }
    const bool smaller = deflated.size() < entry.bytes.size();
    w.method = smaller ? kDeflated : kStored;
    const std::vector<uint8_t>& data = smaller ? deflated : entry.bytes;
    w.compressed = static_cast<uint32_t>(data.size());
    Put32(out, 0x04034b50);
    Put16(out, kVersionNeeded);
    Put16(out, kUtf8Names);
    Put16(out, w.method);
    Put16(out, dos_time);
    Put16(out, dos_date);
    Put32(out, w.crc);
    Put32(out, w.compressed);
    Put32(out, w.size);
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, 0);  // no extra field
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    out.insert(out.end(), data.begin(), data.end());
    written.push_back(w);
  }
  if (out.size() > kLargestArchive) {
    *error = "the files are too large for a zip archive";
    return {};
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Written& w = written[i];
    Put32(out, 0x02014b50);
    Put16(out, (3u << 8) | kVersionNeeded);  // made by: Unix, so that the permissions below are read
    Put16(out, kVersionNeeded);
    Put16(out, kUtf8Names);
    Put16(out, w.method);
    Put16(out, dos_time);
    Put16(out, dos_date);
    Put32(out, w.crc);
    Put32(out, w.compressed);
    Put32(out, w.size);
    Put16(out, static_cast<uint32_t>(entries[i].name.size()));
    Put16(out, 0);               // extra field
    Put16(out, 0);               // comment
    Put16(out, 0);               // disk
    Put16(out, 0);               // internal attributes
    Put32(out, 0100644u << 16);  // a plain file, rw-r--r--
    Put32(out, w.offset);
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
  }
  const uint32_t directory_size = static_cast<uint32_t>(out.size() - directory);
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, directory_size);
  Put32(out, directory);
  Put16(out, 0);  // no comment
  return out;
}

}  // namespace kvtool::zip
