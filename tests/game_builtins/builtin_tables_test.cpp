// The thirteen builtin tables against the registration contract: every id in its own table and
// id space, the developer flags, shared routines shared and distinct ones distinct, and the
// registration filling exactly the listed slots.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/cmd.h"
#include "expected_builtins.h"
#include "game/builtins/gscr_tables.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_missile_attractors.h"
#include "script/scr_vm.h"

namespace {

// Ties a builtin row to the 1-based number of the table it was found in. The pointer leads into
// the real table, so handler and flag are read from the data that registration uses, not from a
// copy.
struct Row {
  int32_t table;
  const BuiltinDef* def;
};

// Walks the thirteen tables into one map sorted by id. Table numbers are stored as t + 1 because
// the expected list counts tables from 1.
std::map<uint32_t, Row> AllRows() {
  std::map<uint32_t, Row> rows;
  for (int32_t t = 0; t < 13; ++t)
    for (size_t i = 0; i < g_builtinTables[t].count; ++i) {
      const BuiltinDef& d = g_builtinTables[t].rows[i];
      // emplace refuses a key that is already present, so an id repeated in one table or across
      // two is reported here and the first row stays in the map.
      EXPECT_TRUE(rows.emplace(static_cast<uint32_t>(d.id), Row{t + 1, &d}).second) << std::hex << d.id;
    }
  return rows;
}

TEST(BuiltinTables, EveryIdSitsInItsTableWithItsFlagAndNoOther) {
  const std::map<uint32_t, Row> rows = AllRows();
  // Counts the listed ids that must have a row. Comparing it with rows.size() after the loop
  // catches a table row that the expected list does not mention.
  size_t listedWithHandler = 0;
  for (const ExpectedBuiltin& e : kExpectedBuiltins) {
    auto it = rows.find(e.id);
    if (!*e.handler) {  // specified nowhere: no row
      EXPECT_EQ(it, rows.end()) << std::hex << e.id;
      continue;
    }
    ++listedWithHandler;
    ASSERT_NE(it, rows.end()) << std::hex << e.id;
    EXPECT_EQ(it->second.table, e.table) << std::hex << e.id;
    EXPECT_EQ(it->second.def->developer, static_cast<uint64_t>(e.developer)) << std::hex << e.id;
    EXPECT_NE(it->second.def->handler, nullptr);
    // Tables 1 to 4 hold functions, with ids from 1 up to and including the limit. Tables 5 to 13
    // hold methods, with ids from 0x8000 and an exclusive upper bound.
    const bool method = e.table >= 5;
    if (method) {
      EXPECT_GE(e.id, 0x8000u);
      EXPECT_LT(e.id, 0x8000u + SCR_MAX_METHOD_BUILTINS);
    } else {
      EXPECT_GE(e.id, 1u);
      EXPECT_LE(e.id, static_cast<uint32_t>(SCR_MAX_FUNCTION_BUILTINS));
    }
  }
  EXPECT_EQ(rows.size(), listedWithHandler);
  // The sizes add up to 1159 rows: 449 in the four function tables and 710 in the nine method
  // tables.
  const size_t counts[13] = {270, 16, 7, 156, 230, 57, 229, 34, 62, 2, 28, 9, 59};
  for (int32_t t = 0; t < 13; ++t) EXPECT_EQ(g_builtinTables[t].count, counts[t]) << "table " << t + 1;
}

// One routine per handler name: ids that name the same routine share it, others never do.
TEST(BuiltinTables, IdsShareARoutineExactlyWhenTheyShareAHandlerName) {
  const std::map<uint32_t, Row> rows = AllRows();
  // Two maps are needed for the two directions: byName catches one name reaching two routines,
  // byHandler catches one routine standing under two names. Each keeps its first entry, which
  // later ids are compared with.
  std::map<std::string, ScrBuiltinHandler> byName;
  std::map<ScrBuiltinHandler, std::string> byHandler;
  for (const ExpectedBuiltin& e : kExpectedBuiltins) {
    if (!*e.handler) continue;
    ScrBuiltinHandler h = rows.at(e.id).def->handler;
    auto [n, newName] = byName.emplace(e.handler, h);
    EXPECT_EQ(n->second, h) << e.handler << " " << std::hex << e.id;
    auto [r, newHandler] = byHandler.emplace(h, e.handler);
    EXPECT_EQ(r->second, e.handler) << std::hex << e.id;
  }
  EXPECT_EQ(byName.at("Com_EmptyHandler"), &Com_EmptyHandler);
  EXPECT_EQ(byName.at("GScr_GetEntByField"), &GScr_GetEntByField);
  EXPECT_EQ(rows.at(0x8101).def->handler, rows.at(0x8102).def->handler);
  // The missile attractor functions reach the routines of the missile code.
  EXPECT_EQ(rows.at(0x190).def->handler, &GScr_MissileCreateAttractorEnt);
  EXPECT_EQ(rows.at(0x194).def->handler, &GScr_MissileDeleteAttractor);
}

// Does nothing; only its address matters, as it differs from that of the table's handler.
void OtherHandler() {}

TEST(BuiltinTables, RegistrationFillsTheListedSlotsAndLeavesTheOthersEmpty) {
  Scr_ClearBuiltins();
  // Preset to a nonzero value, so the 0 expected below can only have been written by the call.
  int32_t status = 7;
  EXPECT_EQ(GScr_RegisterAllFunctions(nullptr, &status), 0);
  EXPECT_EQ(status, 0);
  status = 7;
  EXPECT_EQ(GScr_RegisterAllMethods(nullptr, &status), 0);
  EXPECT_EQ(status, 0);
  const std::map<uint32_t, Row> rows = AllRows();
  // Goes through the whole id range rather than the listed ids, so a handler in a slot that no
  // table names fails too.
  for (uint32_t id = 1; id <= static_cast<uint32_t>(SCR_MAX_FUNCTION_BUILTINS); ++id) {
    auto it = rows.find(id);
    EXPECT_EQ(Scr_GetBuiltinHandler(id), it == rows.end() ? nullptr : it->second.def->handler) << std::hex << id;
  }
  for (uint32_t id = 0x8000; id < 0x8000u + SCR_MAX_METHOD_BUILTINS; ++id) {
    auto it = rows.find(id);
    EXPECT_EQ(Scr_GetBuiltinHandler(id), it == rows.end() ? nullptr : it->second.def->handler) << std::hex << id;
  }
  EXPECT_EQ(Scr_GetBuiltinHandler(0x4), nullptr);
  EXPECT_EQ(Scr_GetBuiltinHandler(0x8001), nullptr);
  EXPECT_EQ(Scr_GetBuiltinHandler(0x2C), nullptr);
  EXPECT_EQ(Scr_GetBuiltinHandler(0x65), nullptr);
  // Registering again over a changed slot restores the table's handler.
  Scr_RegisterBuiltin(OtherHandler, 0, 0x139);
  GScr_RegisterAllFunctions(nullptr, nullptr);
  EXPECT_EQ(Scr_GetBuiltinHandler(0x139), rows.at(0x139).def->handler);
  // The slots are global, so they are emptied again for whatever test runs next.
  Scr_ClearBuiltins();
}

}  // namespace
