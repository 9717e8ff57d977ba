// A broken precondition inside the engine is a program fault: it stops the program with a text instead of
// producing a wrong result. Never used for conditions that outside input can cause.
#pragma once

namespace tolvane::ocr {

[[noreturn]] void internal_fault(const char* what);

}  // namespace tolvane::ocr
