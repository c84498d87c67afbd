// Token buckets per client, the refilled ones forgotten.
#include "class_server/rate_limits.h"

#include <algorithm>

namespace class_server {
namespace {

// Refilled buckets are looked for at least this often, and whenever the
// clients remembered have doubled since the last look.
constexpr int64_t kSweepMs = 60 * 1000;

}  // namespace

RateLimits::Bucket& RateLimits::Refilled(const std::string& who, int64_t now_ms) {
  if (buckets_.size() >= sweep_at_ || now_ms - swept_ms_ >= kSweepMs) ForgetIdle(now_ms);
  auto [it, fresh] = buckets_.try_emplace(who, Bucket{burst_, now_ms});
  Bucket& b = it->second;
  if (now_ms > b.last_ms) {
    b.tokens = std::min(burst_, b.tokens + rate_ * static_cast<double>(now_ms - b.last_ms) / 1000.0);
    b.last_ms = now_ms;
  }
  return b;
}

void RateLimits::ForgetIdle(int64_t now_ms) {
  // A bucket refilled whole is one that a new client would get.
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const Bucket& b = it->second;
    if (b.tokens + rate_ * static_cast<double>(now_ms - b.last_ms) / 1000.0 >= burst_) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
  sweep_at_ = std::max<std::size_t>(1024, 2 * buckets_.size());
  swept_ms_ = now_ms;
}

bool RateLimits::Take(const std::string& who, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = Refilled(who, now_ms);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool RateLimits::Has(const std::string& who, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buckets_.find(who);
  if (it == buckets_.end()) return true;
  return it->second.tokens + rate_ * static_cast<double>(now_ms - it->second.last_ms) / 1000.0 >= 1;
}

void RateLimits::GiveBack(const std::string& who, int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = Refilled(who, now_ms);
  b.tokens = std::min(burst_, b.tokens + 1);
}

std::size_t RateLimits::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buckets_.size();
}

}  // namespace class_server
