// Guest code that never returns: every call into the emulated x86 machine runs under an
// instruction budget (a wall-clock one behind it), so an entry point or export that
// loops, with or without calling host functions, fails cleanly and the machine goes on.
// The budgets are counted in instructions so that every outcome here is the same on a
// fast machine and a busy one; only the wall-clock case waits for the clock, on a loop
// that would otherwise never end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "app/memory_module.h"
#include "platform/module_registry.h"
#include "platform/x86_machine.h"
#include "tests/support/pe_builder.h"

namespace corvane {
namespace {

using platform::CallEnd;
using platform::CallLimits;
using test::PE_DATA_RVA;
using test::PeImage;
using test::X86Code;

// Sets the machine's call limits for one test and puts the previous ones back.
class ScopedCallLimits {
 public:
  explicit ScopedCallLimits(const CallLimits& limits) : saved_(platform::x86_machine().call_limits()) {
    platform::x86_machine().set_call_limits(limits);
  }
  ~ScopedCallLimits() { platform::x86_machine().set_call_limits(saved_); }
  ScopedCallLimits(const ScopedCallLimits&) = delete;
  ScopedCallLimits& operator=(const ScopedCallLimits&) = delete;

 private:
  CallLimits saved_;
};

constexpr std::chrono::milliseconds NO_CLOCK{0};
constexpr std::uint64_t TEST_BUDGET = 100'000;

struct NoteCall {
  std::uint32_t tag;
  std::uint32_t reason;
  bool operator==(const NoteCall&) const = default;
};

std::uint64_t& tick_calls() {
  static std::uint64_t calls = 0;
  return calls;
}
std::vector<NoteCall>& note_calls() {
  static std::vector<NoteCall> calls;
  return calls;
}

// spin.dll: Tick(a, b) counts its calls and returns a + b; Note(tag, reason) records
// entry-point calls.
void register_spin() {
  platform::register_host_module(
      "spin.dll", {{"Tick", 1, 2,
                    [](std::span<const std::uint32_t> a) {
                      ++tick_calls();
                      return a[0] + a[1];
                    }},
                   {"Note", 2, 2, [](std::span<const std::uint32_t> a) {
                      note_calls().push_back({a[0], a[1]});
                      return 0u;
                    }}});
}

// An image importing Tick and Note whose code the test writes from PE_TEXT_RVA.
PeImage spin_image(std::uint16_t characteristics) {
  PeImage image;
  image.characteristics = characteristics;
  image.imports = {{"spin.dll", {{"Tick"}, {"Note"}}}};
  image.data.assign(16, 0);
  return image;
}
std::uint32_t tick_slot(const PeImage& image) { return image.import_slot(0, 0); }
std::uint32_t note_slot(const PeImage& image) { return image.import_slot(0, 1); }

// The guest functions, each a WINAPI function without arguments.
using Writer = void (*)(X86Code& code, const PeImage& image);

void returns_42(X86Code& code, const PeImage&) { code.mov_eax_imm(42).ret(); }
void counts_down(X86Code& code, const PeImage&) {
  code.mov_ecx_imm(1000).loop_self().mov_eax_imm(42).ret();
}
void ticks_once(X86Code& code, const PeImage& image) {
  code.push_imm(2).push_imm(40).call_import(tick_slot(image)).ret();
}
void spins(X86Code& code, const PeImage&) { code.jmp_self(); }
// Five instructions a round: push, push, call, the thunk, jmp.
void ticks_forever(X86Code& code, const PeImage& image) {
  const std::uint32_t top = code.here();
  code.push_imm(1).push_imm(2).call_import(tick_slot(image)).jmp(top);
}
void faults(X86Code& code, const PeImage&) { code.mov_eax_at_zero().ret(); }

class GuestCallLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::x86_machine_is_native())
      GTEST_SKIP() << "native guest code runs unbounded on the calling thread";
    register_spin();
    tick_calls() = 0;
    note_calls().clear();
  }
  void TearDown() override {
    for (auto& m : modules_) m.unload();
  }

  // Loads an image (no DLL bit: no entry point runs) holding writer's function and
  // returns the function's address.
  GuestAddress function(Writer writer) {
    PeImage image = spin_image(test::PE_EXECUTABLE_IMAGE | test::PE_32BIT_MACHINE);
    X86Code code(image);
    writer(code, image);
    code.place_into(image);
    MemoryModule& m = modules_.emplace_back();
    const auto bytes = image.build();
    if (!m.load(bytes)) return 0;
    return m.base_address() + test::PE_TEXT_RVA;
  }

  std::deque<MemoryModule> modules_;  // references stay valid as modules are added
};

TEST_F(GuestCallLimitsTest, InstructionsAreCountedExactlyAndAThunkCountsAsOne) {
  const ScopedCallLimits limits(CallLimits{TEST_BUDGET, NO_CLOCK});
  struct Case {
    const char* what;
    Writer writer;
    std::uint64_t instructions;
    std::uint64_t ticks;
  };
  const Case cases[] = {
      {"mov and ret", returns_42, 2, 0},
      {"a thousand rounds of loop", counts_down, 1 + 1000 + 2, 0},
      {"push, push, call, thunk, ret", ticks_once, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tick_calls() = 0;
    const GuestAddress f = function(c.writer);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(platform::x86_machine().call(f, {}), std::optional<std::uint32_t>(42));
    EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::RETURNED);
    EXPECT_EQ(platform::x86_machine().last_call().instructions, c.instructions);
    EXPECT_EQ(tick_calls(), c.ticks);
  }
}

TEST_F(GuestCallLimitsTest, RunawayCallsStopAtTheBudgetAndTheMachineGoesOn) {
  struct Case {
    const char* what;
    Writer writer;
    std::uint64_t budget;
    std::uint64_t ticks;  // host calls made before the stop
  };
  const Case cases[] = {
      {"jmp $", spins, TEST_BUDGET, 0},
      {"a loop calling a host function", ticks_forever, TEST_BUDGET, TEST_BUDGET / 5},
      // The budget ends right before a thunk: the host function must not run again.
      {"stopped at a thunk", ticks_forever, 5 * 1000 + 3, 1000},
  };
  const GuestAddress fine = function(returns_42);
  ASSERT_NE(fine, 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tick_calls() = 0;
    const GuestAddress f = function(c.writer);
    ASSERT_NE(f, 0u);
    const ScopedCallLimits limits(CallLimits{c.budget, NO_CLOCK});
    EXPECT_EQ(platform::x86_machine().call(f, {}), std::nullopt);
    EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::INSTRUCTION_LIMIT);
    EXPECT_EQ(platform::x86_machine().last_call().instructions, c.budget);
    EXPECT_EQ(tick_calls(), c.ticks);
    // call_address reports the failure as 0, as for a fault.
    EXPECT_EQ(call_address(f, {}), 0u);
    // A fresh stack and registers for the next call: a runaway leaves nothing behind.
    EXPECT_EQ(call_address(fine, {}), 42u);
    EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::RETURNED);
  }
}

// The image loads at 0x00400000 and its entry point notes the attach, then does what
// the writer says instead of returning.
PeImage runaway_dll(Writer after_attach) {
  PeImage image = spin_image(test::PE_EXECUTABLE_IMAGE | test::PE_32BIT_MACHINE | test::PE_DLL);
  X86Code code(image);
  image.entry_rva = code.here();
  code.push_stack(8).push_imm(7).call_import(note_slot(image));
  after_attach(code, image);
  code.place_into(image);
  return image;
}

PeImage good_dll() {
  PeImage image = spin_image(test::PE_EXECUTABLE_IMAGE | test::PE_32BIT_MACHINE | test::PE_DLL);
  X86Code code(image);
  image.entry_rva = code.here();
  code.push_stack(8).push_imm(1).call_import(note_slot(image)).mov_eax_imm(1).ret(12);
  code.place_into(image);
  return image;
}

TEST_F(GuestCallLimitsTest, EntryPointThatNeverReturnsFailsTheLoadWithoutADetach) {
  const ScopedCallLimits limits(CallLimits{TEST_BUDGET, NO_CLOCK});
  struct Case {
    const char* what;
    Writer after_attach;
  };
  const Case cases[] = {{"jmp $", spins}, {"a loop calling a host function", ticks_forever}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    note_calls().clear();
    MemoryModule& m = modules_.emplace_back();
    EXPECT_FALSE(m.load(runaway_dll(c.after_attach).build()));
    EXPECT_EQ(m.base_address(), 0u);
    EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::INSTRUCTION_LIMIT);
    // Only the attach ran: an entry point that never finished it is not run again.
    EXPECT_EQ(note_calls(), (std::vector<NoteCall>{{7, 1}}));
  }
  // The mappings were released: the preferred base is free again.
  MemoryModule& m = modules_.emplace_back();
  ASSERT_TRUE(m.load(good_dll().build()));
  EXPECT_EQ(m.base_address(), 0x00400000u);
}

// Start-up runs under the shipped budget: an engine that loops forever in its entry
// point is given up, not waited for.
TEST_F(GuestCallLimitsTest, ShippedInstructionBudgetEndsARunawayEntryPoint) {
  const ScopedCallLimits limits(CallLimits{platform::DEFAULT_CALL_INSTRUCTION_LIMIT, NO_CLOCK});
  MemoryModule& m = modules_.emplace_back();
  EXPECT_FALSE(m.load(runaway_dll(spins).build()));
  EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::INSTRUCTION_LIMIT);
  EXPECT_EQ(platform::x86_machine().last_call().instructions,
            platform::DEFAULT_CALL_INSTRUCTION_LIMIT);
}

// Without an instruction budget the clock ends the call. The loop never ends by itself,
// so the outcome does not depend on how fast the clock runs out.
TEST_F(GuestCallLimitsTest, WallClockBudgetEndsWhatTheCountDoesNot) {
  const GuestAddress f = function(ticks_forever);
  const GuestAddress fine = function(returns_42);
  ASSERT_NE(f, 0u);
  ASSERT_NE(fine, 0u);
  const ScopedCallLimits limits(CallLimits{0, std::chrono::milliseconds{1}});
  EXPECT_EQ(platform::x86_machine().call(f, {}), std::nullopt);
  EXPECT_EQ(platform::x86_machine().last_call().end, CallEnd::TIME_LIMIT);
  EXPECT_GT(platform::x86_machine().last_call().instructions, 0u);
  EXPECT_EQ(call_address(fine, {}), 42u);
}

TEST_F(GuestCallLimitsTest, ReportTellsHowACallEnded) {
  const ScopedCallLimits limits(CallLimits{TEST_BUDGET, NO_CLOCK});
  const GuestAddress fine = function(returns_42);
  const GuestAddress bad = function(faults);
  ASSERT_NE(fine, 0u);
  ASSERT_NE(bad, 0u);
  auto& machine = platform::x86_machine();
  const std::uint32_t eleven[11] = {};
  EXPECT_EQ(machine.call(fine, eleven), std::nullopt);
  EXPECT_EQ(machine.last_call().end, CallEnd::REFUSED);
  EXPECT_EQ(machine.last_call().instructions, 0u);
  EXPECT_EQ(machine.call(bad, {}), std::nullopt);
  EXPECT_EQ(machine.last_call().end, CallEnd::FAULTED);
  EXPECT_EQ(machine.call(fine, {}), std::optional<std::uint32_t>(42));
  EXPECT_EQ(machine.last_call().end, CallEnd::RETURNED);
}

}  // namespace
}  // namespace corvane
