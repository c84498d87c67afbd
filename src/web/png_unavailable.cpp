// The PNG coder as the browser build has it: none. The page takes its
// pictures from the canvas, and no PNG library is built for WebAssembly here;
// this keeps the file functions that write and read pictures linkable, and
// every call of them fails with the reason.
#include "base/png.h"

namespace base {

bool EncodeIndexedPng(const IndexedImage&, std::vector<uint8_t>&, std::string* error) {
  if (error != nullptr) *error = "pictures are saved from the page in the browser, not as files";
  return false;
}

bool DecodeIndexedPng(const std::vector<uint8_t>&, IndexedImage&, std::string* error) {
  if (error != nullptr) *error = "the browser program reads no PNG files";
  return false;
}

}  // namespace base
