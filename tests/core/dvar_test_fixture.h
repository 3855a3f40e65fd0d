#pragma once
// A fresh dvar registry and command system for each test, with fatal errors trapped.
#include <gtest/gtest.h>

#include <string>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"

class DvarFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    ErrorTrapFixture::TearDown();
  }

  static void ResetAll() {
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_ResetBuffer();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Dvar_SetCheatPermission(true);
    Dvar_EndArchiveScripts();
    Dvar_SetServerChangedFlagsWord(nullptr);
    Sys_GetThreadContext()->changedDvarFlags = 0;
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
    // Run off a wait count left by an earlier test.
    Cmd_ResetBuffer();
    for (int i = 0; i < 1000; ++i) {
      Cmd_AppendText(0, "\n");
      Cmd_ExecuteBuffer(0, 0);
      if (Cmd_GetBufferLength(0) == 0) break;
    }
    Cmd_ResetBuffer();
  }

  // Runs body and returns what it wrote to the console output.
  template <class F>
  static std::string Output(F&& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
  }

  static void Run(const char* text) { Cmd_ExecuteTextNow(0, 0, text); }
};
