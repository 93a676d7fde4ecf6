#include "report/thinning.h"

#include <algorithm>
#include <array>

namespace velmora::report {

Thinner::Thinner(std::size_t max_buckets) : max_buckets_(std::max<std::size_t>(max_buckets, 1)) {}

void Thinner::add(ChartPoint point) {
  const Kept kept{added_++, point};
  if (buckets_.empty() || buckets_.back().count >= width_) {
    buckets_.push_back({kept, kept, kept, kept, 1});
    if (buckets_.size() > max_buckets_) halve();
    return;
  }
  Bucket& bucket = buckets_.back();
  bucket.last = kept;
  if (point.y < bucket.low.point.y) bucket.low = kept;
  if (point.y > bucket.high.point.y) bucket.high = kept;
  ++bucket.count;
}

Thinner::Bucket Thinner::merged(const Bucket& a, const Bucket& b) {
  return {a.first, b.last, b.low.point.y < a.low.point.y ? b.low : a.low,
          b.high.point.y > a.high.point.y ? b.high : a.high, a.count + b.count};
}

void Thinner::halve() {
  std::vector<Bucket> coarser;
  coarser.reserve(buckets_.size() / 2 + 1);
  for (std::size_t i = 0; i < buckets_.size(); i += 2) {
    coarser.push_back(i + 1 < buckets_.size() ? merged(buckets_[i], buckets_[i + 1]) : buckets_[i]);
  }
  buckets_ = std::move(coarser);
  width_ *= 2;
}

void Thinner::coarsen_to(std::size_t max_buckets) {
  max_buckets_ = std::max<std::size_t>(max_buckets, 1);
  while (buckets_.size() > max_buckets_) halve();
}

std::vector<ChartPoint> Thinner::points() const {
  std::vector<ChartPoint> points;
  points.reserve(buckets_.size() * 4);
  for (const Bucket& bucket : buckets_) {
    std::array<Kept, 4> kept = {bucket.first, bucket.low, bucket.high, bucket.last};
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.order < b.order; });
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i == 0 || kept[i].order != kept[i - 1].order) points.push_back(kept[i].point);
    }
  }
  return points;
}

}  // namespace velmora::report
