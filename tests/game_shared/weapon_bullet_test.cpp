// A bullet's step past the surface it hit, and the splash of explosive bullets.
#include <gtest/gtest.h>

#include "collision/cm_trace.h"
#include "core/dvar.h"
#include "core/startup.h"
#include "core/strings.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/weapons/bg_bullet.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

TEST(BulletStep, PastTheSurfaceByIncidence) {
  struct Case {
    // The step along the bullet is the depth divided by the cosine between its direction and the
    // surface normal. Head-on, 2 / 1 leads from 50 to 52; at a cosine of 0.5, 2 / 0.5 leads to 54.
    // At 0.1 the division would give 20, but a fixed 16 is used and the result is false.
    const char* what;
    uint32_t hitType;
    uint16_t hitId;
    float normal[3];
    float depth;
    bool advanced;
    int32_t passNum;
    float x, y;  // the next start
  } cases[] = {
      // The trace runs from (0,0,0) to (100,0,0) and hits at half way.
      {"head-on into the world", TRACE_HITTYPE_ENTITY, ENTITYNUM_WORLD, {-1, 0, 0}, 2.0f, true, 2046, 52.0f, 0},
      {"a slanted wall goes deeper", TRACE_HITTYPE_ENTITY, ENTITYNUM_WORLD, {-0.5f, 0.8660254f, 0}, 2.0f, true, 2046,
       54.0f, 0},
      {"grazing: a fixed step, not advanced", TRACE_HITTYPE_ENTITY, ENTITYNUM_WORLD, {-0.1f, 0.99498744f, 0}, 2.0f,
       false, 2046, 66.0f, 0},
      {"glass is the world", TRACE_HITTYPE_GLASS, 7, {-1, 0, 0}, 1.0f, true, 2046, 51.0f, 0},
      {"an entity: at the hit", TRACE_HITTYPE_ENTITY, 12, {-1, 0, 0}, 2.0f, true, 12, 50.0f, 0},
      {"no depth: at the hit", TRACE_HITTYPE_ENTITY, ENTITYNUM_WORLD, {-1, 0, 0}, 0.0f, true, 2046, 50.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulletRecord b{};
    // A starting value that no row expects, so a passNum left unchanged would fail.
    b.passNum = 3;
    b.end[0] = 100.0f;
    b.dir[0] = 1.0f;
    TraceResult t{};
    t.fraction = 0.5f;
    t.hitType = c.hitType;
    t.hitId = c.hitId;
    for (int32_t i = 0; i < 3; ++i) t.normal[i] = c.normal[i];
    EXPECT_EQ(BG_BulletAdvancePastSurface(&b, &t, c.depth), c.advanced);
    EXPECT_EQ(b.passNum, c.passNum);
    EXPECT_NEAR(b.start[0], c.x, 1e-4f);
    EXPECT_FLOAT_EQ(b.start[1], c.y);
    EXPECT_FLOAT_EQ(b.end[0], 100.0f);  // the end stays for the caller
  }
}

class BulletSplashTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    BG_RegisterDvars();
    FFWWeaponDescription w = Weapon("explosive");
    FFW_PutF32(&w.def, FFW_WEAPDEF_PROJECTILE + 20, 0.5f);  // bullet explosion radius scale
    Load({w});
    weapon = Packed(Register("explosive"));
  }
  // The selected mode outlives the fixture, so it is set back with an empty command line.
  void TearDown() override {
    SelectMode("");
    WeaponFixture::TearDown();
  }
  static void SelectMode(const char* line) {
    // The text is copied because the splitter takes a writable buffer and the argument is
    // constant.
    static char buffer[COMMAND_LINE_SIZE];
    I_CopyTerminated(buffer, line, sizeof(buffer));
    // The old arguments are cleared before the new line is split, and the mode is selected last,
    // from the new arguments.
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(buffer);
    Com_SelectGameMode();
  }
  uint32_t weapon = 0;
};

TEST_F(BulletSplashTest, TheRadiusFollowsTheModesSetting) {
  EXPECT_FLOAT_EQ(BG_GetBulletExplosionRadius(weapon, false), 125.0f);
  Dvar_SetFloat(bg_bulletExplRadius, 100.0f);
  EXPECT_FLOAT_EQ(BG_GetBulletExplosionRadius(weapon, false), 50.0f);
  SelectMode("+aliensMode 1");
  // The alien mode gives three quarters of the usual radius: 100 * 0.5 * 0.75.
  EXPECT_FLOAT_EQ(BG_GetBulletExplosionRadius(weapon, false), 37.5f);
  // The changed radius would otherwise carry over into later tests.
  Dvar_Reset(bg_bulletExplRadius, DVAR_SOURCE_INTERNAL);
}

}  // namespace
