// The points of a chart thinned to a bounded number, streaming: consecutive points share a bucket, and each
// bucket keeps its first, last, lowest and highest point, so a thinned line still shows every peak and
// trough. Until a bucket holds more than two points, nothing is dropped at all.
#pragma once

#include <cstddef>
#include <vector>

namespace velmora::report {

struct ChartPoint {
  double x = 0;
  double y = 0;
};

class Thinner {
 public:
  explicit Thinner(std::size_t max_buckets);
  void add(ChartPoint point);
  // Merges neighbouring buckets until there are at most max_buckets.
  void coarsen_to(std::size_t max_buckets);
  // The kept points in the order added.
  std::vector<ChartPoint> points() const;
  std::size_t added() const { return added_; }

 private:
  struct Kept {
    std::size_t order = 0;
    ChartPoint point;
  };
  struct Bucket {
    Kept first, last, low, high;
    std::size_t count = 0;
  };
  std::vector<Bucket> buckets_;
  std::size_t width_ = 1;  // points a full bucket holds
  std::size_t max_buckets_;
  std::size_t added_ = 0;

  static Bucket merged(const Bucket& a, const Bucket& b);
  void halve();
};

}  // namespace velmora::report
