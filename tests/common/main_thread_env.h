#pragma once
// Test support: the test program's thread becomes the engine's main thread (slot 0) before
// any test runs. Include this header in exactly one file of a test program.
#include <gtest/gtest.h>

#include "core/threads.h"

class MainThreadEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Sys_InitMainThread(); }
};

inline ::testing::Environment* const g_qzMainThreadEnvironment =
    ::testing::AddGlobalTestEnvironment(new MainThreadEnvironment);
