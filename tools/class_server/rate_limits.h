// How often a client may do something: an allowance per client (an address,
// a pupil) that refills at a steady rate up to a burst, as a token bucket.
// A client whose allowance has refilled whole is forgotten, so that the
// memory follows the clients of the last minutes, not every one ever seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace class_server {

class RateLimits {
 public:
  // `rate` a second on average, `burst` at once.
  RateLimits(double rate, double burst) : rate_(rate), burst_(burst) {}

  // Takes one from the client's allowance at now_ms; false when none is left.
  bool Take(const std::string& who, int64_t now_ms);
  // Whether the client has one left, taking nothing.
  bool Has(const std::string& who, int64_t now_ms);
  // Gives back one taken (a try that was allowed after all).
  void GiveBack(const std::string& who, int64_t now_ms);

  // The clients remembered.
  std::size_t Size() const;

 private:
  struct Bucket {
    double tokens;
    int64_t last_ms;
  };
  Bucket& Refilled(const std::string& who, int64_t now_ms);
  void ForgetIdle(int64_t now_ms);

  double rate_;
  double burst_;
  mutable std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
  std::size_t sweep_at_ = 1024;  // the size at which refilled buckets are looked for
  int64_t swept_ms_ = 0;
};

}  // namespace class_server
