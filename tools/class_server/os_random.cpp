// The system's generator: getrandom(2) on Linux, BCryptGenRandom on Windows.
#include "class_server/os_random.h"

#include <cerrno>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include "class_server/sha256.h"

namespace class_server {

// Returns two digits for each byte, so RandomHex(16) gives 32 characters. Failure throws in both
// branches, so the zeros the vector starts with are not handed out as random.
std::string RandomHex(std::size_t count) {
  std::vector<uint8_t> bytes(count);
#ifdef _WIN32
  if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    throw std::runtime_error("the system's random generator failed");
#else
  std::size_t done = 0;
  // getrandom may deliver fewer bytes than asked, or be interrupted by a signal, so the loop
  // carries on from `done`.
  while (done < count) {
    const ssize_t n = getrandom(bytes.data() + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the system's random generator failed");
    done += static_cast<std::size_t>(n);
  }
#endif
  return Hex(bytes.data(), bytes.size());
}

}  // namespace class_server
