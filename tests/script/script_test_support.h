/*
 * Gives tests a fresh script runtime and short ways to build script values and turn them into
 * text. The fixture resets the global string table, variable pools and native field handlers
 * before and after a test, then notes the free tree nodes as a baseline. The Sv builders make
 * values, and SvDescribe turns a value into a string that a test can compare.
 */
#pragma once
// Test support: a clean script runtime (strings, tree, variable pools) per test, and
// script values built and described in a few words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/error_trap.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/script.h"

class ScriptRuntime : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ScrStr_InitTable();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    // Taken after the resets, so a test can compare its final free node count with a clean
    // runtime.
    baseFreeNodes_ = MT_CountFreeNodes();
  }
  void TearDown() override {
    Scr_SetNativeFieldHandlers(nullptr);
    Scr_InitVariables();
    ScrStr_InitTable();
    ErrorTrapFixture::TearDown();
  }
  // Script errors raised by statement.
  template <class F>
  static uint32_t ErrorsOf(F&& statement) {
    // The error counter is global and keeps running, so just the difference belongs to the
    // statement.
    uint32_t before = Scr_GetScriptErrorCount();
    statement();
    return Scr_GetScriptErrorCount() - before;
  }
  int32_t baseFreeNodes_ = 0;
};

inline ScrValue SvInt(int32_t i) { return Scr_MakeInt(i); }
inline ScrValue SvFloat(float f) { return Scr_MakeFloat(f); }
// The string is interned for user 0, which takes one reference for each value built.
inline ScrValue SvString(const char* text) { return Scr_MakeString(ScrStr_FromText(text, 0)); }
inline ScrValue SvLocalized(const char* text) {
  ScrValue v = SvString(text);
  // A localized string has the same payload as a plain one; the type tag alone differs.
  v.type = SCR_ISTRING;
  return v;
}
inline ScrValue SvVector(float x, float y, float z) { return Scr_MakeVectorValue(Scr_AllocVector(x, y, z)); }

// "undefined", "int 3", "float 3.5", "string 'a1'", "vector (2, 4, 6)", "object <kind>".
inline std::string SvDescribe(const ScrValue& v) {
  char text[256];
  switch (v.type) {
    case SCR_UNDEFINED:
      return "undefined";
    case SCR_INTEGER:
      std::snprintf(text, sizeof(text), "int %d", v.u.intValue);
      return text;
    case SCR_FLOAT:
      // Nine significant digits tell any two different floats apart. The vector case prints six,
      // so nearly equal components can look the same.
      std::snprintf(text, sizeof(text), "float %.9g", static_cast<double>(v.u.floatValue));
      return text;
    case SCR_STRING:
      // Strings bypass the 256-byte buffer, so a long text is not cut.
      return std::string("string '") + ScrStr_ToText(v.u.stringValue) + "'";
    case SCR_ISTRING:
      return std::string("istring '") + ScrStr_ToText(v.u.stringValue) + "'";
    case SCR_VECTOR:
      std::snprintf(text, sizeof(text), "vector (%g, %g, %g)", static_cast<double>(v.u.vectorValue[0]),
                    static_cast<double>(v.u.vectorValue[1]), static_cast<double>(v.u.vectorValue[2]));
      return text;
    case SCR_OBJECT:
      std::snprintf(text, sizeof(text), "object kind %d", Scr_GetObjectKind(v.u.objectValue));
      return text;
    default:
      // Any other type still yields a readable result, such as "tag 12" for type 12.
      std::snprintf(text, sizeof(text), "tag %d", v.type);
      return text;
  }
}
