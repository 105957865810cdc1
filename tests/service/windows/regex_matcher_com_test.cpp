// The matcher on Windows reaches the system's regular-expression object through COM,
// which every thread initialises for itself.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "service/regex_matcher.h"

namespace corvane {
namespace {

const std::string MULU = "\xC4\xBF\xC2\xBC";  // 目录

// A pattern that is no literal chain, so the system's object runs it.
const std::string ENGINE_PATTERN = MULU + "(\\d+)-([a-z]+)";

std::string subject_for(int i) {
  return "x" + MULU + std::to_string(i) + "-ab " + MULU + std::to_string(i * 7) + "-CD";
}

void expect_rows(const RegexMatcher& m, int i) {
  ASSERT_EQ(m.count(), 2);
  EXPECT_EQ(m.submatch(1, 1), std::to_string(i));
  EXPECT_EQ(m.submatch(2, 1), std::to_string(i * 7));
  EXPECT_EQ(m.submatch(2, 2), "CD");
  EXPECT_FALSE(m.match_bytes(1).has_value());  // the object ran, not the literal chain
}

TEST(RegexMatcherCom, EveryWorkerThreadInitialisesComItself) {
  std::vector<int> rows(4, -1);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t, &rows] {
      for (int i = 0; i < 50; ++i) {
        RegexMatcher m;
        if (!m.create(ENGINE_PATTERN, subject_for(t * 100 + i)) || m.count() != 2 ||
            m.submatch(2, 1) != std::to_string((t * 100 + i) * 7))
          return;
      }
      rows[static_cast<std::size_t>(t)] = 50;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(rows, (std::vector<int>{50, 50, 50, 50}));
}

TEST(RegexMatcherCom, WorksOnAThreadAlreadyInTheMultiThreadedApartment) {
  std::thread worker([] {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
      RegexMatcher m;
      ASSERT_TRUE(m.create(ENGINE_PATTERN, subject_for(3)));
      expect_rows(m, 3);
    }
    // The matcher left the thread's own initialisation alone: COM still works here.
    CLSID clsid;
    EXPECT_TRUE(SUCCEEDED(CLSIDFromProgID(L"VBScript.RegExp", &clsid)));
    CoUninitialize();
  });
  worker.join();
}

TEST(RegexMatcherCom, NestedMatchersOnOneThread) {
  RegexMatcher outer;
  ASSERT_TRUE(outer.create(ENGINE_PATTERN, subject_for(1)));
  {
    RegexMatcher inner;
    ASSERT_TRUE(inner.create(ENGINE_PATTERN, subject_for(2)));
    expect_rows(inner, 2);
  }
  // The inner matcher's end did not take COM away from the outer one.
  ASSERT_TRUE(outer.create(ENGINE_PATTERN, subject_for(5)));
  expect_rows(outer, 5);
}

}  // namespace
}  // namespace corvane
