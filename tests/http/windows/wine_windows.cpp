// Windows only (the Linux build of these tests defines running_under_wine itself).
#include <windows.h>

#include "tests/http/windows/peer.h"

namespace corvane::test {

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace corvane::test
