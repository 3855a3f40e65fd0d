#pragma once
// Start-up shared by the harnesses (each harness does it once, before its first input).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "online/qvCore/qvCore.h"

namespace fuzzsupport {

// The online library with its own heap hooks; once per process.
inline void StartOnline() {
  static const bool started = (qvCore::init(true), true);
  (void)started;
}

// The main thread, the command system and a dvar registry that takes new dvars.
inline void StartDvars() {
  Sys_InitMainThread();
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
}

// Reads an input from its start; past the end every value is 0 and every run empty.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t u8() { return at < size ? data[at++] : 0; }
  uint16_t u16() {
    uint16_t low = u8();
    return static_cast<uint16_t>(low | u8() << 8);
  }
  uint32_t u32() {
    uint32_t low = u16();
    return low | static_cast<uint32_t>(u16()) << 16;
  }
  std::vector<uint8_t> bytes(size_t n) {
    n = n < size - at ? n : size - at;
    std::vector<uint8_t> b(data + at, data + at + n);
    at += n;
    return b;
  }
};

}  // namespace fuzzsupport
