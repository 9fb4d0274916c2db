#include "image/template_scores.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "image/one_colour_shares.hpp"

namespace qv::image {
namespace {

using Wide = __int128;

// Single-precision scores stray from the exact ones by up to about this
// much times the amplification of the two pictures (measured worst case
// 3.5e-7; the rest is headroom).
constexpr double kErrorPerAmplification = 8e-6;
// Beyond this the estimate says the stored score means nothing; such
// windows (nearly flat and bright) are not looked at again.
constexpr double kWidestMargin = 0.1;
// Rows of placements scored in one piece.
constexpr int kStripRows = 128;
// Up to this many placements near the threshold are simply scored exactly;
// beyond it a pass of window sums narrows the margin of each first.
constexpr std::size_t kFewPlacements = 4096;

cv::Mat mat_of(const core::PixelView& v) {
  return cv::Mat(v.height, v.width, CV_8UC(v.channels), const_cast<std::uint8_t*>(v.data));
}

void check(const core::PixelView& v, const char* what) {
  if (!v.data || v.width <= 0 || v.height <= 0) {
    throw core::InvalidArgument(std::string("the ") + what + " has no pixels");
  }
  if (v.channels != 1 && v.channels != 3) {
    throw core::InvalidArgument(std::string("the ") + what + " must have 1 or 3 channels");
  }
  // The scores read rows as they lie in memory, one after the other.
  if (!v.packed()) throw core::InvalidArgument(std::string("the ") + what + " must be packed rows");
}

// Sums of one window per channel, and what they make of its spread.
struct Sums {
  std::int64_t s[3] = {0, 0, 0};
  std::int64_t q[3] = {0, 0, 0};
};

// n * (sum of squares) - sum^2 over the channels: n^2 times the variance.
Wide spread(const Sums& w, int channels, std::int64_t n) {
  Wide total = 0;
  for (int c = 0; c < channels; ++c) total += Wide(n) * w.q[c] - Wide(w.s[c]) * w.s[c];
  return total;
}

// ||pixels|| / ||pixels - mean||: how much cancellation the single-precision
// score suffered.
double amplification(const Sums& w, int channels, std::int64_t n, Wide spread_n) {
  double squares = 0;
  for (int c = 0; c < channels; ++c) squares += static_cast<double>(w.q[c]);
  return std::sqrt(squares * static_cast<double>(n) / static_cast<double>(spread_n));
}

Sums sums_of(const core::PixelView& v, int x, int y, int w, int h) {
  Sums out;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* p = v.data + (static_cast<std::size_t>(y + r) * v.width + x) * v.channels;
    for (int i = 0; i < w * v.channels; ++i) {
      const int c = i % v.channels;
      out.s[c] += p[i];
      out.q[c] += p[i] * p[i];
    }
  }
  return out;
}

// The correlation of a template with a pattern (t_spread > 0).
double exact_score_of(const core::PixelView& area, const core::PixelView& templ, const Sums& t,
                      Wide t_spread, int x, int y) {
  const int ch = templ.channels;
  const std::int64_t n = static_cast<std::int64_t>(templ.width) * templ.height;
  Sums w;
  std::int64_t cross[3] = {0, 0, 0};
  const int row = templ.width * ch;
  for (int r = 0; r < templ.height; ++r) {
    const std::uint8_t* a =
        area.data + (static_cast<std::size_t>(y + r) * area.width + x) * ch;
    const std::uint8_t* b = templ.data + static_cast<std::size_t>(r) * row;
    for (int i = 0; i < row; ++i) {
      const int c = i % ch;
      w.s[c] += a[i];
      w.q[c] += a[i] * a[i];
      cross[c] += a[i] * b[i];
    }
  }
  const Wide w_spread = spread(w, ch, n);
  if (w_spread == 0) return 0.0;
  Wide num = 0;
  for (int c = 0; c < ch; ++c) num += Wide(n) * cross[c] - Wide(w.s[c]) * t.s[c];
  const long double denom =
      std::sqrt(static_cast<long double>(w_spread) * static_cast<long double>(t_spread));
  const long double score = static_cast<long double>(num) / denom;
  if (num > 0) {
    constexpr Wide kSquareLimit = Wide(1) << 62;
    if (num < kSquareLimit && w_spread < kSquareLimit && t_spread < kSquareLimit) {
      using UWide = unsigned __int128;
      if (UWide(num) * UWide(num) == UWide(w_spread) * UWide(t_spread)) return 1.0;
      if (score >= 1.0L) return std::nextafter(1.0, 0.0);
    } else if (score >= 1.0L) {
      return 1.0;
    }
  }
  return static_cast<double>(score);
}

// The area in the template's colour form, the single-precision score map and
// what is needed to score a placement again exactly.
class ScoreMap {
 public:
  ScoreMap(const core::PixelView& area, const core::PixelView& templ) : templ_(templ) {
    check(area, "area");
    check(templ, "template");
    if (area.channels == 3 && templ.channels == 1) {
      cv::cvtColor(mat_of(area), gray_, cv::COLOR_BGR2GRAY);
      area_ = core::packed_view(gray_.data, gray_.cols, gray_.rows, 1);
    } else if (area.channels == templ.channels) {
      area_ = area;
    } else {
      throw core::InvalidArgument("a colour template cannot be matched in a gray area");
    }
    fits_ = templ.width <= area.width && templ.height <= area.height;
    if (!fits_) return;
    n_ = static_cast<std::int64_t>(templ.width) * templ.height;
    t_ = sums_of(templ, 0, 0, templ.width, templ.height);
    t_spread_ = spread(t_, templ.channels, n_);
    if (t_spread_ == 0) {
      one_colour_.emplace(area_, templ);
      return;
    }
    t_amp_ = amplification(t_, templ.channels, n_, t_spread_);
    score_in_strips(templ);
  }

  // Calls keep(x, y, score) for every placement scoring at least
  // `accuracy`, row-major, until it returns false.
  template <typename Keep>
  void scan(double accuracy, Keep keep) const {
    if (!fits_) return;
    const int cols = area_.width - templ_.width + 1;
    const int rows = area_.height - templ_.height + 1;
    if (one_colour_) {
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
          const double share = one_colour_->at(x, y);
          if (share >= accuracy && !keep(x, y, share)) return;
        }
      }
      return;
    }
    // Placements that may reach the threshold. Those clearly above it keep
    // their score; the others are scored exactly, straight away when they
    // are few, else only inside the margin that the window sums give them.
    const double lowest = accuracy - kWidestMargin;
    std::vector<Match> near;
    for (int y = 0; y < rows; ++y) {
      const float* row = scores_.ptr<float>(y);
      for (int x = 0; x < cols; ++x) {
        if (row[x] >= lowest) near.push_back(Match{x, y, row[x]});
      }
    }
    const bool many = near.size() > kFewPlacements;
    cv::Mat sum, sqsum;
    if (many) cv::integral(mat_of(area_), sum, sqsum, CV_64F, CV_64F);
    for (const Match& m : near) {
      if (m.score >= accuracy + kWidestMargin) {
        if (!keep(m.x, m.y, m.score)) return;
        continue;
      }
      if (many) {
        const Sums w = window_sums(sum, sqsum, m.x, m.y);
        const Wide w_spread = spread(w, area_.channels, n_);
        const double margin =
            w_spread == 0
                ? kWidestMargin
                : kErrorPerAmplification * t_amp_ *
                      amplification(w, area_.channels, n_, w_spread);
        if (m.score >= accuracy + margin) {
          if (!keep(m.x, m.y, m.score)) return;
          continue;
        }
        if (m.score < accuracy - margin) continue;
      }
      const double exact = exact_score_of(area_, templ_, t_, t_spread_, m.x, m.y);
      if (exact >= accuracy && !keep(m.x, m.y, exact)) return;
    }
  }

 private:
  // The matching library's cost grows faster than the area (its transform
  // blocks are sized to the whole): bands of placements are scored on their
  // own, side by side, each writing its rows of the one score map.
  void score_in_strips(const core::PixelView& templ) {
    const int rows = area_.height - templ.height + 1;
    const int cols = area_.width - templ.width + 1;
    scores_.create(rows, cols, CV_32F);
    const int strips = std::max(1, rows / kStripRows);
    const cv::Mat area = mat_of(area_);
    const cv::Mat pattern = mat_of(templ);
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        const int first = rows * i / strips;
        const int last = rows * (i + 1) / strips;
        cv::Mat band = scores_.rowRange(first, last);
        cv::matchTemplate(area.rowRange(first, last + templ.height - 1), pattern, band,
                          cv::TM_CCOEFF_NORMED);
      }
    });
  }

  Sums window_sums(const cv::Mat& sum, const cv::Mat& sqsum, int x, int y) const {
    Sums w;
    const int ch = area_.channels;
    const int x2 = x + templ_.width, y2 = y + templ_.height;
    const double* s0 = sum.ptr<double>(y);
    const double* s1 = sum.ptr<double>(y2);
    const double* q0 = sqsum.ptr<double>(y);
    const double* q1 = sqsum.ptr<double>(y2);
    for (int c = 0; c < ch; ++c) {
      w.s[c] = static_cast<std::int64_t>(s1[x2 * ch + c] - s1[x * ch + c] - s0[x2 * ch + c] +
                                         s0[x * ch + c]);
      w.q[c] = static_cast<std::int64_t>(q1[x2 * ch + c] - q1[x * ch + c] - q0[x2 * ch + c] +
                                         q0[x * ch + c]);
    }
    return w;
  }

  core::PixelView templ_;
  core::PixelView area_;
  cv::Mat gray_;
  bool fits_ = false;
  std::int64_t n_ = 0;
  Sums t_;
  Wide t_spread_ = 0;
  double t_amp_ = 0;
  cv::Mat scores_;
  std::optional<OneColourShares> one_colour_;
};

}  // namespace

std::vector<Match> matches_at_least(const core::PixelView& area, const core::PixelView& templ,
                                    double accuracy) {
  std::vector<Match> out;
  ScoreMap(area, templ).scan(accuracy, [&](int x, int y, double s) {
    out.push_back(Match{x, y, s});
    return true;
  });
  return out;
}

bool any_match_at_least(const core::PixelView& area, const core::PixelView& templ,
                        double accuracy) {
  bool found = false;
  ScoreMap(area, templ).scan(accuracy, [&](int, int, double) {
    found = true;
    return false;
  });
  return found;
}

double exact_score(const core::PixelView& area, const core::PixelView& templ, int x, int y) {
  check(area, "area");
  check(templ, "template");
  if (area.channels != templ.channels) {
    throw core::InvalidArgument("the area and the template must have the same channels");
  }
  if (x < 0 || y < 0 || x + templ.width > area.width || y + templ.height > area.height) {
    throw core::InvalidArgument("the template does not fit in the area there");
  }
  const std::int64_t n = static_cast<std::int64_t>(templ.width) * templ.height;
  const Sums t = sums_of(templ, 0, 0, templ.width, templ.height);
  const Wide t_spread = spread(t, templ.channels, n);
  if (t_spread == 0) {
    core::PixelView window = area;
    window.data += y * area.row_stride + x * area.pixel_stride;
    window.width = templ.width;
    window.height = templ.height;
    return OneColourShares(window, templ).at(0, 0);
  }
  return exact_score_of(area, templ, t, t_spread, x, y);
}

}  // namespace qv::image
