// Game names, OS paths and map paths.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "fs_test_env.h"

namespace {
using ::testing::HasSubstr;

TEST(FsPaths, SanitizeCleansNamesAndRefusesClimbing) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"\\maps//mp\\x.cfg", "maps/mp/x.cfg"},
      {"maps/./x.cfg", "maps//x.cfg"},  // the dropped dot leaves both separators
      {"//a/b.", "a/b"},
      {"a.b/c", "a.b/c"},
      {"a/../b", nullptr},
      {"c::d", nullptr},
      {"..", nullptr},
      {"", ""},
  };
  // A null result stands for a refusal, so the text is compared just for names that pass. The
  // empty name passes and stays empty, which makes it different from a refused one.
  for (const Case& c : cases) {
    char out[256];
    bool ok = FS_SanitizePath(c.in, out, sizeof(out));
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_STREQ(out, c.out) << c.in;
    }
  }
  // Three characters and the terminator fill the four bytes exactly. A fourth character makes the
  // call fail instead of cutting the name.
  char small[4];
  EXPECT_TRUE(FS_SanitizePath("abc", small, sizeof(small)));
  EXPECT_FALSE(FS_SanitizePath("abcd", small, sizeof(small)));
}

TEST(FsPaths, OsPathsUseOneSeparatorAndKeepALeadingPair) {
  struct Case {
    const char* base;
    const char* folder;
    const char* name;
    const char* out;
  } cases[] = {
      {"/srv/game", "main", "maps/mp/x.cfg", "/srv/game/main/maps/mp/x.cfg"},
      {"\\\\share\\\\game\\", "main\\\\", "\\a//b", "//share/game/main/a/b"},
      {"///x", "main", "", "//x/main/"},
      {"rel", "raw/english", "f", "rel/raw/english/f"},
  };
  for (const Case& c : cases) {
    char out[256];
    char* end = FS_BuildOSPath(c.base, c.folder, c.name, out);
    EXPECT_STREQ(out, c.out);
    // The returned pointer stands on the terminator, so a caller can go on writing there without
    // measuring the path.
    EXPECT_EQ(end, out + std::strlen(out));
  }
}

TEST_F(ErrorTrapFixture, OsPathsLongerThanTheLimitAreFatal) {
  // "/base/main/" has 11 characters, so with the name the path has 261 and cannot fit in 256
  // bytes.
  std::string name(250, 'n');
  char out[256];
  EXPECT_THAT(QzTest_FatalMessage([&] { FS_BuildOSPath("/base", "main", name.c_str(), out); }),
              HasSubstr("FS_BuildOSPath: os path length exceeded"));
}

TEST(FsPaths, MapPrefixesAndMapPaths) {
  struct Case {
    const char* map;
    const char* stripped;  // null: no prefix
  } cases[] = {
      {"so_depot_mp_x", "mp_x"}, {"so_mp_depot", "mp_depot"}, {"SO_Town_mp_y", "mp_y"}, {"sp_town", "town"},
      {"so", nullptr},           {"mp_depot", nullptr},       {"so_x", nullptr},
  };
  for (const Case& c : cases) {
    // The marker text shows that a map without a prefix leaves the output pointer as it was.
    const char* out = "untouched";
    bool stripped = FS_StripMapPrefix(c.map, &out);
    EXPECT_EQ(stripped, c.stripped != nullptr) << c.map;
    EXPECT_STREQ(out, c.stripped ? c.stripped : "untouched") << c.map;
  }
  char path[64];
  FS_BuildMapPath(path, sizeof(path), "sp_town");
  EXPECT_STREQ(path, "maps/mp/town.d3dbsp");
  FS_BuildMapPath(path, sizeof(path), "mp_depot");
  EXPECT_STREQ(path, "maps/mp/mp_depot.d3dbsp");
  // Map names arrive from peers: they name one file of maps/mp.
  for (const char* bad : {"../../cfg/x", "a/b", "c:\\x", "..", ""}) {
    // The buffer still holds a path from the call before, so the empty string proves that a
    // refused name clears it as well as returning -1.
    EXPECT_EQ(FS_BuildMapPath(path, sizeof(path), bad), -1) << bad;
    EXPECT_STREQ(path, "") << bad;
  }
  EXPECT_TRUE(FS_IsAliensMap("MP_Alien_Town"));
  EXPECT_FALSE(FS_IsAliensMap("mp_aliens"));
}

TEST(FsPaths, PlainNamesAndClimbingPaths) {
  // Two dots are refused as a whole name but accepted inside one, as in "a..b".
  for (const char* ok : {"mp_depot", "zone.ff", "a..b"}) EXPECT_TRUE(FS_IsPlainName(ok, "zone")) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:d"}) EXPECT_FALSE(FS_IsPlainName(bad, "zone")) << bad;
  EXPECT_FALSE(FS_IsPlainName(nullptr, "zone"));
  // Absolute paths count as climbing too, with either kind of slash.
  for (const char* climbs : {"../x", "a/..", "a::b", "/abs", "\\abs"}) EXPECT_TRUE(FS_PathClimbsOut(climbs)) << climbs;
  EXPECT_FALSE(FS_PathClimbsOut("mods/x"));
  // The conversion works in place, so it needs an array and not a string literal.
  char converted[] = "a\\b:c/d";
  FS_ConvertPath(converted);
  EXPECT_STREQ(converted, "a/b/c/d");
}
}  // namespace
