// The picture decoder: one block at a time into the 9216-byte work area,
// whole rows straight into video memory, and the streaming refill of entries
// larger than the entry buffer.
#include "resources/picture.h"

#include <cstring>
#include <vector>

#include "raster/draw.h"
#include "resources/resource_file.h"

namespace resources {

long DecodeBlock(const uint8_t* data, std::size_t end, std::size_t& pos, uint8_t* out, std::size_t capacity) {
  if (pos > end || end - pos < 2) return -1;
  const std::size_t length = data[pos] | (data[pos + 1] << 8);
  pos += 2;

  if (length & 0x8000) {
    // A stored block: its bytes are the output as they stand.
    const std::size_t count = length - 0x8000;
    if (count > capacity || end - pos < count) return -1;
    std::memcpy(out, data + pos, count);
    pos += count;
    return static_cast<long>(count);
  }
  if (length == 0) return 0;
  if (length > capacity) return -1;

  // Every command is checked against the block's length and the data's end
  // before it writes or reads, so that nothing outside the buffers is touched
  // whatever the file holds.
  std::size_t produced = 0;
  while (produced != length) {
    if (pos >= end) return -1;
    const uint8_t b0 = data[pos];
    switch (b0 >> 6) {
      case 3:
      case 2: {
        std::size_t count = b0 & 0x3F;
        if (b0 & 0x40) {
          pos += 1;
        } else {
          if (end - pos < 2) return -1;
          count = (count << 8) | data[pos + 1];
          pos += 2;
        }
        if (count > length - produced || end - pos < count) return -1;
        std::memcpy(out + produced, data + pos, count);
        pos += count;
        produced += count;
        break;
      }
      default: {
        const bool long_form = (b0 & 0x40) == 0;
        const std::size_t command_bytes = long_form ? 4 : 3;
        if (end - pos < command_bytes) return -1;
        const std::size_t offset = ((b0 & 0x3F) << 8) | data[pos + 1];
        std::size_t count = data[pos + 2];
        if (long_form) count |= static_cast<std::size_t>(data[pos + 3]) << 8;
        pos += command_bytes;
        if (count == 0) break;
        // The source must lie in what this block has produced already; it may
        // run on into the bytes being written, which repeats a pattern.
        if (offset >= produced || count > length - produced) return -1;
        uint8_t* to = out + produced;
        const uint8_t* from = out + offset;
        const std::size_t distance = produced - offset;
        if (distance >= count) {
          std::memcpy(to, from, count);
        } else if (distance == 1) {
          std::memset(to, *from, count);
        } else {
          for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
        }
        produced += count;
        break;
      }
    }
  }
  return static_cast<long>(length);
}

PictureHeader ParsePictureHeader(const uint8_t* decoded) {
  auto word = [&](int at) { return static_cast<int16_t>(decoded[at] | (decoded[at + 1] << 8)); };
  PictureHeader header;
  header.first = decoded[0];
  header.x = word(1);
  header.y = word(3);
  header.width = word(5);
  header.height = word(7);
  return header;
}

bool ReadPictureHeader(const std::vector<uint8_t>& entry, PictureHeader& header, uint8_t* palette768) {
  std::vector<uint8_t> work(kWorkAreaBytes);
  std::size_t pos = kEntryHeaderBytes;
  const long n = DecodeBlock(entry.data(), entry.size(), pos, work.data(), work.size());
  if (n < static_cast<long>(kPictureHeaderBytes)) return false;
  header = ParsePictureHeader(work.data());
  if (palette768 != nullptr) std::memcpy(palette768, work.data() + 9, 768);
  return true;
}

std::vector<uint8_t> MakeDecodedPicture(int16_t x, int16_t y, int width, int height, const uint8_t* palette768,
                                        const uint8_t* colours) {
  const int bytes_per_plane = width / 8;
  std::vector<uint8_t> out(kPictureHeaderBytes + 4 * static_cast<std::size_t>(bytes_per_plane) * height);
  auto put_word = [&](int at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  };
  put_word(1, x);
  put_word(3, y);
  put_word(5, bytes_per_plane);
  put_word(7, height);
  std::memcpy(out.data() + 9, palette768, 768);
  uint8_t* p = out.data() + kPictureHeaderBytes;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < bytes_per_plane; ++column) {
      const uint8_t* pixel = colours + static_cast<std::size_t>(row) * width + 8 * column;
      for (int plane = 0; plane < 4; ++plane) {
        uint8_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint8_t>(((pixel[i] >> plane) & 1) << (7 - i));
        *p++ = bits;
      }
    }
  }
  return out;
}

void ResourceFile::DrawPicture(bool with_palette) {
  drawing_complete_ = false;
  if (buffer_.empty()) return;

  // A streamed entry's buffer is shifted while it is drawn, so it is released
  // at every end of the drawing, also when the drawing stops early or an
  // error report leaves by an exception.
  struct StreamRelease {
    ResourceFile& file;
    ~StreamRelease() {
      if (file.streaming_) file.ReleaseEntryData();
    }
  } release{*this};

  std::vector<uint8_t> work_area(kWorkAreaBytes);
  uint8_t* const work = work_area.data();
  uint8_t* buffer = buffer_.data();
  std::size_t end = buffer_.size();
  std::size_t pos = kEntryHeaderBytes;

  long decoded = DecodeBlock(buffer, end, pos, work, kWorkAreaBytes);
  if (decoded < static_cast<long>(kPictureHeaderBytes)) {
    ReportError(kBadPicture);
    return;
  }
  const PictureHeader header = ParsePictureHeader(work);
  int16_t y = header.y;
  int32_t rows_left = header.height;
  const int32_t row_bytes = 4 * static_cast<int32_t>(header.width);
  int64_t remaining = static_cast<int64_t>(CurrentDecodedSize()) - static_cast<int64_t>(kPictureHeaderBytes);
  std::size_t n = static_cast<std::size_t>(decoded) - kPictureHeaderBytes;

  if (with_palette) ApplyPicturePalette(work + 9);

  // A row that cannot fit the work area, or no rows at all, leaves nothing to
  // draw.
  if (row_bytes <= 0 || static_cast<std::size_t>(row_bytes) > kWorkAreaBytes) return;
  const std::size_t r = static_cast<std::size_t>(row_bytes);

  const uint8_t* data = work + kPictureHeaderBytes;
  while (rows_left > 0) {
    if (n < r) {
      // The drawing ends where the data ends: when the picture claims no
      // more bytes, when the entry has no further block, or when a block
      // does not decode. The rows drawn so far stay.
      if (static_cast<int64_t>(n) >= remaining || pos >= end) return;
      std::memmove(work, data, n);
      data = work;
      const long more = DecodeBlock(buffer, end, pos, work + n, kWorkAreaBytes - n);
      if (more < 0) return;
      n += static_cast<std::size_t>(more);
    }

    int32_t rows = static_cast<int32_t>(n / r);
    if (rows > rows_left) rows = rows_left;
    if (rows > 0) {
      data = raster::PutPlanarRows(header.x, y, header.width, static_cast<int16_t>(rows), data);
      y = static_cast<int16_t>(y + rows);
      rows_left -= rows;
      remaining -= static_cast<int64_t>(rows) * row_bytes;
      n -= static_cast<std::size_t>(rows) * r;
    }

    if (streaming_ && pos > 52000 && remaining_ > 0) {
      // The consumed front of the buffer is refilled from the file: the
      // unread tail moves to the start and the next bytes of the entry
      // follow it.
      const std::size_t tail = end - pos;
      std::memmove(buffer, buffer + pos, tail);
      const std::size_t k = std::min<std::size_t>(pos, remaining_);
      if (!ReadAt(next_position_, buffer + tail, k)) {
        ReportError(kReadFailed);
        return;
      }
      remaining_ -= static_cast<uint32_t>(k);
      next_position_ += static_cast<uint32_t>(k);
      pos = 0;
      end = tail + k;
    }
  }
  drawing_complete_ = true;
}

}  // namespace resources
