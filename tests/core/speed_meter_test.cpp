// The smoothed speed and the time left, from samples at time points the test chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/transfer_engine.h"

namespace corvane::test {
namespace {

using core::SpeedMeter;
using std::chrono::milliseconds;

struct Sample {
  int ms;
  std::int64_t done;
};

double rate_after(const std::vector<Sample>& samples) {
  SpeedMeter meter;
  const SpeedMeter::Clock::time_point t0{};
  for (const Sample& s : samples) meter.add(t0 + milliseconds(s.ms), s.done);
  return meter.bytes_per_second();
}

TEST(SpeedMeter, RatesFromSamples) {
  // How far the average moves toward a new rate over one second.
  const double step = 1.0 - std::exp(-1.0 / 3.0);
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    double rate;
  } cases[] = {
      {"nothing yet", {}, 0},
      {"one sample is no rate", {{0, 5000}}, 0},
      {"a steady second", {{0, 0}, {1000, 1000}}, 1000},
      {"a start part-way through the file counts from there", {{0, 70000}, {2000, 74000}}, 2000},
      {"samples closer than a fifth of a second fold into the next",
       {{0, 0}, {100, 9000}, {150, 9500}, {1000, 10000}},
       10000},
      {"a steady rate stays", {{0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}}, 1000},
      {"a burst moves the average part of the way", {{0, 0}, {1000, 1000}, {2000, 5000}}, 1000 + step * 3000},
      {"a second without bytes pulls it down part of the way", {{0, 0}, {1000, 1000}, {2000, 1000}},
       1000 - step * 1000},
      {"a restart with fewer bytes is a new base, the average stays", {{0, 0}, {1000, 1000}, {1500, 0}}, 1000},
      {"after a restart the next rate counts from the new base",
       {{0, 0}, {1000, 1000}, {1500, 0}, {2500, 1000}},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(rate_after(c.samples), c.rate, 1e-6);
  }
}

TEST(SpeedMeter, TimeLeft) {
  SpeedMeter meter;
  const SpeedMeter::Clock::time_point t0{};
  EXPECT_EQ(meter.eta_seconds(0, 1000), -1);  // no speed yet
  meter.add(t0, 0);
  meter.add(t0 + milliseconds(1000), 1000);
  EXPECT_EQ(meter.eta_seconds(1000, 5000), 4);
  EXPECT_EQ(meter.eta_seconds(1000, 1500), 1);  // rounded up: never "0 s" while bytes remain
  EXPECT_EQ(meter.eta_seconds(1000, -1), -1);   // total unknown
  EXPECT_EQ(meter.eta_seconds(5000, 5000), 0);
  meter.add(t0 + milliseconds(1000000), 1000);  // stalled for a long time
  EXPECT_LT(meter.bytes_per_second(), 1e-6);
  meter.reset();
  EXPECT_EQ(meter.bytes_per_second(), 0);
  EXPECT_EQ(meter.eta_seconds(0, 10), -1);
}

}  // namespace
}  // namespace corvane::test
