#pragma once
// Test support: turns the process's fatal exit into a C++ exception so tests can check
// fatal errors without ending the test program.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/error.h"

struct SysErrorTrapped : std::runtime_error {
  explicit SysErrorTrapped(const char* message) : std::runtime_error(message) {}
};

inline void QzTest_ThrowSysError(const char* message) { throw SysErrorTrapped(message); }

// Installs the trap for the duration of a test and clears the error state afterwards.
class ErrorTrapFixture : public ::testing::Test {
 protected:
  void SetUp() override { Sys_SetErrorTrap(&QzTest_ThrowSysError); }
  void TearDown() override {
    Com_ResetErrorStateForTest();
    Sys_SetErrorTrap(nullptr);
  }
};

// Runs statement and returns the fatal message it raised ("" when none was raised).
template <class F>
std::string QzTest_FatalMessage(F&& statement) {
  try {
    statement();
  } catch (const SysErrorTrapped& e) {
    return e.what();
  }
  return std::string();
}

// Runs statement at an armed recovery point; true when an error unwound to it.
template <class F>
bool QzTest_Unwound(F&& statement) {
  return !Com_RunWithRecovery(statement);
}
