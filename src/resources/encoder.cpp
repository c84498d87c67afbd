// Our picture encoder: the decoded picture cut into blocks that the drawer's
// work area accepts, each packed on its own by an LZ77 parse that is optimal
// for the command format, or stored when packing does not pay.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "resources/picture.h"

namespace resources {

namespace {

constexpr int kMinMatch = 3;       // a shorter copy never beats its literals
constexpr int kChainDepth = 512;   // candidates tried per position
constexpr int kNiceLength = 1024;   // a match this long ends the search at its position
constexpr int kHashBits = 13;
constexpr int kInfinity = std::numeric_limits<int>::max() / 4;

// A minimum over ranges of an array that is filled from the back.
class RangeMin {
 public:
  explicit RangeMin(int size) : size_(1) {
    while (size_ < size) size_ <<= 1;
    tree_.assign(2 * size_, kInfinity);
  }
  void Set(int index, int value) {
    int at = index + size_;
    tree_[at] = value;
    for (at >>= 1; at >= 1; at >>= 1) tree_[at] = std::min(tree_[2 * at], tree_[2 * at + 1]);
  }
  // Minimum over [first, last], both inclusive; infinity when empty.
  int Min(int first, int last) const {
    int result = kInfinity;
    for (int lo = first + size_, hi = last + size_ + 1; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) result = std::min(result, tree_[lo++]);
      if (hi & 1) result = std::min(result, tree_[--hi]);
    }
    return result;
  }

 private:
  int size_;
  std::vector<int> tree_;
};

int Hash3(const uint8_t* p) {
  const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

// For every position of the block, the longest earlier match (any source
// start before the position; the source may run into the position itself).
// The cost of a copy does not depend on its offset, so the longest match is
// all that the parse needs: every shorter length is found at the same place.
//
// The search at a position ends early once a match of kNiceLength is known:
// in long repeats every position would otherwise walk its whole chain to
// gain a byte or two.
void FindMatches(const uint8_t* s, int n, std::vector<int>& length_out, std::vector<int>& source_out) {
  length_out.assign(n, 0);
  source_out.assign(n, 0);
  std::vector<int> head_table(1 << kHashBits, -1);
  std::vector<int> previous_table(n, -1);
  int* const length = length_out.data();
  int* const source = source_out.data();
  int* const head = head_table.data();
  int* const previous = previous_table.data();
  for (int i = 0; i < n; ++i) {
    int best = 0, best_source = 0;
    if (i > 0 && length[i - 1] > 1) {
      // The match one position back, shortened by one, is still a match.
      best = length[i - 1] - 1;
      best_source = source[i - 1] + 1;
    }
    if (i + kMinMatch <= n) {
      const int h = Hash3(s + i);
      int depth = 0;
      const int enough = std::min(kNiceLength, n - i);
      for (int p = head[h]; p >= 0 && depth < kChainDepth && best < enough; p = previous[p], ++depth) {
        if (best > 0 && s[p + best] != s[i + best]) continue;
        int len = 0;
        while (i + len < n && s[p + len] == s[i + len]) ++len;
        if (len > best) {
          best = len;
          best_source = p;
        }
      }
      previous[i] = head[h];
      head[h] = i;
    }
    length[i] = best >= kMinMatch ? best : 0;
    source[i] = best_source;
  }
}

void PutLiterals(std::vector<uint8_t>& out, const uint8_t* s, int count) {
  if (count <= 63) {
    out.push_back(static_cast<uint8_t>(0xC0 | count));
  } else {
    out.push_back(static_cast<uint8_t>(0x80 | (count >> 8)));
    out.push_back(static_cast<uint8_t>(count & 0xFF));
  }
  out.insert(out.end(), s, s + count);
}

void PutCopy(std::vector<uint8_t>& out, int offset, int count) {
  if (count <= 255) {
    out.push_back(static_cast<uint8_t>(0x40 | (offset >> 8)));
    out.push_back(static_cast<uint8_t>(offset & 0xFF));
    out.push_back(static_cast<uint8_t>(count));
  } else {
    out.push_back(static_cast<uint8_t>(offset >> 8));
    out.push_back(static_cast<uint8_t>(offset & 0xFF));
    out.push_back(static_cast<uint8_t>(count & 0xFF));
    out.push_back(static_cast<uint8_t>(count >> 8));
  }
}

// Packs one block (n <= kWorkAreaBytes output bytes) and appends it.
//
// The parse is the cheapest sequence of commands in bytes. With f(i) the
// cost of the rest of the block from position i, g(i) that cost when a copy
// starts at i, and G(j) = g(j) before the end and 0 at the end:
//   g(i) = min over copy lengths l of (3 if l <= 255 else 4) + f(i + l),
//   h(i) = min over literal runs of k bytes of (1 if k <= 63 else 2) + k + G(i + k),
//   f(i) = min(g(i), h(i)),
// since a literal run is best followed by a copy (two runs in a row would
// only cost one more header).
void PackBlock(const uint8_t* s, int n, std::vector<uint8_t>& out) {
  std::vector<int> length, source;
  FindMatches(s, n, length, source);

  std::vector<int> f(n + 1), g(n + 1), h(n + 1);
  RangeMin min_f(n + 1), min_gj(n + 1);  // f(j), and j + G(j)
  f[n] = g[n] = h[n] = 0;
  min_f.Set(n, 0);
  min_gj.Set(n, n);
  for (int i = n - 1; i >= 0; --i) {
    const int ml = length[i];
    g[i] = kInfinity;
    if (ml >= kMinMatch) {
      g[i] = 3 + min_f.Min(i + kMinMatch, i + std::min(ml, 255));
      if (ml >= 256) g[i] = std::min(g[i], 4 + min_f.Min(i + 256, i + ml));
    }
    h[i] = std::min(1 - i + min_gj.Min(i + 1, std::min(i + 63, n)), 2 - i + min_gj.Min(i + 1, n));
    f[i] = std::min(g[i], h[i]);
    min_f.Set(i, f[i]);
    min_gj.Set(i, i + g[i]);
  }

  if (f[0] >= n) {
    // Stored: packing would not make the block smaller.
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(0x80 | (n >> 8)));
    out.insert(out.end(), s, s + n);
    return;
  }

  out.push_back(static_cast<uint8_t>(n & 0xFF));
  out.push_back(static_cast<uint8_t>(n >> 8));
  const std::size_t start = out.size();
  int i = 0;
  bool copy_next = false;  // after a literal run the parse continues with a copy
  while (i < n) {
    if (copy_next || g[i] <= h[i]) {
      const int ml = length[i];
      int l = 0;
      for (int k = kMinMatch; k <= std::min(ml, 255) && l == 0; ++k)
        if (3 + f[i + k] == g[i]) l = k;
      for (int k = 256; k <= ml && l == 0; ++k)
        if (4 + f[i + k] == g[i]) l = k;
      PutCopy(out, source[i], l);
      i += l;
      copy_next = false;
    } else {
      int j = 0;
      for (int k = i + 1; k <= std::min(i + 63, n) && j == 0; ++k)
        if (1 + (k - i) + (k < n ? g[k] : 0) == h[i]) j = k;
      for (int k = i + 1; k <= n && j == 0; ++k)
        if (2 + (k - i) + (k < n ? g[k] : 0) == h[i]) j = k;
      PutLiterals(out, s + i, j - i);
      i = j;
      copy_next = true;
    }
  }
  if (out.size() - start != static_cast<std::size_t>(f[0])) throw std::logic_error("block parse lost its way");
}

}  // namespace

std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& decoded) {
  if (decoded.size() < kPictureHeaderBytes) throw std::invalid_argument("a picture needs its 777-byte header and palette");
  const PictureHeader header = ParsePictureHeader(decoded.data());
  if (header.width < 0 || header.height < 0) throw std::invalid_argument("a picture's width and height cannot be negative");
  const std::size_t row = 4 * static_cast<std::size_t>(header.width);
  if (decoded.size() != kPictureHeaderBytes + row * static_cast<std::size_t>(header.height))
    throw std::invalid_argument("the picture's size does not match its width and height");
  if (row > kWorkAreaBytes) throw std::invalid_argument("a picture row does not fit the work area");

  // The first block holds the header and palette and as many rows as the work
  // area takes; every later block is decoded behind the unfinished part of a
  // row carried over, so it may be as large as the rest of the work area.
  std::vector<uint8_t> out;
  std::size_t at = 0, carried = 0;
  while (at < decoded.size()) {
    const std::size_t room = kWorkAreaBytes - carried;
    const std::size_t count = std::min(room, decoded.size() - at);
    PackBlock(decoded.data() + at, static_cast<int>(count), out);
    const std::size_t rows_bytes = (at == 0 ? count - kPictureHeaderBytes : carried + count);
    carried = row == 0 ? 0 : rows_bytes % row;
    at += count;
  }
  return out;
}

}  // namespace resources
