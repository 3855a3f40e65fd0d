// The real server with the effects linked in: every effect and glass setting keeps its
// default, and map changes unload and load zones without error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

// Adding a name here is enough to have it checked, since the loop derives its expected counts from
// the values gathered so far.
const char* const kSettings[] = {
    "fx_enable", "fx_draw", "fx_draw_spotLight", "fx_draw_omniLight", "fx_cull_elem_spawn", "fx_cull_elem_draw",
    "fx_marks", "fx_marks_smodels", "fx_marks_ents", "fx_marks_nearlimit", "fx_freeze", "fx_debugBolt", "fx_count",
    "fx_visMinTraceDist", "fx_profileSort", "fx_profileSkip", "fx_profileFilter", "fx_profileFilterElemCountZero",
    "fx_profile", "fx_mark_profile", "fx_drawClouds", "fx_deferelem", "fx_draw_simd", "fx_killEffectOnRewind",
    "fx_alphaThreshold", "glass_break", "glass_edge_angle", "glass_fall_ratio", "glass_fall_delay", "glass_fx_chance",
    "glass_hinge_friction", "glass_max_pieces_per_frame", "glass_max_shatter_fx_per_frame", "glass_shard_maxsize",
    "glass_fringe_maxsize", "glass_fringe_maxcoverage", "glass_trace_interval", "glass_physics_chance",
    "glass_physics_maxdist", "glass_shattered_scale", "glass_crack_pattern_scale", "glass_fall_gravity",
    "glass_linear_vel", "glass_angular_vel",
};

// The search resumes one character after each match, so overlapping matches count too.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FxProcess : public ServerProcessFixture {
 protected:
  FxProcess() : ServerProcessFixture("qz_fxprocess_") {}
  // No arguments are passed, so no command-line value can hide a setting's default.
  void Start() { StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", {}); }
};

TEST_F(FxProcess, SettingsAreAtTheirDefaultsAndMapsChangeCleanly) {
  Start();
  ASSERT_TRUE(WaitFor("Working directory: ")) << Output();
  // The settings print nothing themselves: each is copied into a text setting that the console
  // prints (the server configuration's name, read at start only), before and after its reset.
  const std::string printed = "\"sv_config\" is: \"";
  // Holds two entries per setting, in the order of kSettings: the value before its reset, then the
  // value after it.
  std::vector<std::string> values;
  for (const char* name : kSettings) {
    const std::string n(name);
    Plat_WriteChildInput(child_, ("setfromdvar sv_config " + n + "\nsv_config\nreset " + n + "\nsetfromdvar sv_config " + n +
                                  "\nsv_config\n")
                                     .c_str());
    // Output accumulates over the whole run, so the target is a running total: with 0, 2 and 4
    // values stored it is 2, 4 and 6.
    const size_t want = 2 * (values.size() / 2 + 1);
    // The byte \x01 is not expected in the output, so each WaitFor serves as a 100 ms read. The
    // bound of 200 slices gives up after about 20 seconds.
    for (int slice = 0; slice < 200 && Occurrences(Output(), printed) < want; ++slice) WaitFor("\x01", 100);
    ASSERT_GE(Occurrences(Output(), printed), want) << n << Output();
    const std::string out = Output();
    std::vector<std::string> all;
    for (size_t at = out.find(printed); at != std::string::npos; at = out.find(printed, at + 1)) {
      // A value ends at a caret or at the closing quote, whichever comes first, so 1^7" yields 1.
      const size_t from = at + printed.size();
      all.push_back(out.substr(from, out.find_first_of("^\"", from) - from));
    }
    // The last two printed values belong to this setting; for the second setting want is 4, which
    // picks indexes 2 and 3.
    values.push_back(all[want - 2]);
    values.push_back(all[want - 1]);
    EXPECT_EQ(values[want - 2], values[want - 1]) << n << " is not at its default";
    // Equal values alone could also mean that neither copy took effect. The server starts with
    // ds.cfg in sv_config, so finding that name here would show the setting was never copied.
    EXPECT_NE(values[want - 1], "ds.cfg") << n;
  }
  Plat_WriteChildInput(child_, "reset sv_config\n");
  // Each round unloads the last map's zones and loads them again.
  auto waitCount = [&](const std::string& line, size_t count) {
    // Counts matches instead of waiting for the text once, because in round 2 the line from round
    // 1 is still in the output and would match at once.
    for (int slice = 0; slice < 600 && Occurrences(Output(), line) < count; ++slice) WaitFor("\x01", 100);
    return Occurrences(Output(), line) >= count;
  };
  for (size_t round = 1; round <= 2; ++round) {
    Plat_WriteChildInput(child_, "map mp_stadium\n");
    ASSERT_TRUE(waitCount("Spawn map (mp_stadium, war) complete.\n", round)) << Output();
    Plat_WriteChildInput(child_, "killserver\n");
    ASSERT_TRUE(waitCount("----- Server Shutdown -----\n", round)) << Output();
  }
  // Searches everything printed since start-up, so an error during the settings loop fails the
  // test as well.
  EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
