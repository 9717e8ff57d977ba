/*
 * Reports a fault on stderr, then aborts without unwinding the stack.
 */
#include "ocr/fault.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvane::ocr {

void internal_fault(const char* what) {
  std::fprintf(stderr, "internal fault: %s\n", what);
  std::abort();
}

}  // namespace tolvane::ocr
