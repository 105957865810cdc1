// The in-memory DLL loader over arbitrary images: mapping, relocations, imports, the
// entry point and the export table of a hostile PE32 must never crash the process, leak
// the guest's memory or run away. Every import resolves to one host function that
// returns 0, so the entry point of an image that maps gets to run, under tight call
// limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/memory_module.h"
#include "platform/x86_machine.h"

namespace {

corvane::GuestAddress any_import() {
  static const corvane::GuestAddress thunk = corvane::platform::x86_machine().make_thunk(
      [](std::span<const std::uint32_t>) -> std::uint32_t { return 0; }, 0);
  return thunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    corvane::platform::CallLimits limits;
    limits.instructions = 200'000;
    corvane::platform::x86_machine().set_call_limits(limits);
    return true;
  }();
  (void)limited;

  corvane::MemoryModule module;
  const bool loaded = module.load(std::span<const std::uint8_t>(data, size),
                                  [](const std::string&, const std::string&, std::uintptr_t) {
                                    return any_import();
                                  });
  if (!loaded) {
    // Nothing is held after a failed load.
    if (module.entry_address() != 0) std::abort();
    return 0;
  }
  if (module.entry_address() == 0) std::abort();
  for (const char* name : {"SkinH_Attach", "SkinH_AttachEx", "1", "2", "65535", ""})
    (void)module.find_export(name);
  if (!module.unload() || module.entry_address() != 0) std::abort();
  return 0;
}
