// The hidden bones of the player model build on real model instances: the part mask, each
// weapon's hide tags and attachment parts on its own models only, the rocket tag, the bone limit
// and the part models.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim/anim_fixture.h"
#include "anim/dobj.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/bg_events.h"
#include "game/shared/entity_state.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

constexpr int32_t kEntity = 9;

// What the game's model services see and do; one instance per entity in the real pool.
struct Models {
  std::map<std::string, XModel*> byName;
  std::map<uint32_t, std::string> weaponModel;  // packed weapon -> its one model
  std::string body = "body";
  int32_t creates = 0;
  int32_t frees = 0;
} g_models;

int32_t BodyModels(const EntityState*, const ClientAnimInfo*, DObjModelEntry* out, int32_t) {
  out[0] = {g_models.byName.at(g_models.body), 0, 0};
  return 1;
}
void FreeModel(int32_t entity, int32_t) {
  ++g_models.frees;
  DObj_FreeForEntityNum(entity);
}
XModel* FindModel(const char* name) {
  auto it = g_models.byName.find(name);
  return it == g_models.byName.end() ? nullptr : it->second;
}
void AddWeapon(uint32_t weapon, const char* tag, DObjModelEntry* list, int32_t* count, int32_t* start) {
  auto it = g_models.weaponModel.find(weapon);
  if (!weapon || it == g_models.weaponModel.end()) return;
  *start = *count;
  list[(*count)++] = {g_models.byName.at(it->second), ScrStr_FromText(tag, 0), 0};
}
// The hands weapon hangs from the right hand, the second weapon from the left.
int32_t WeaponModels(uint32_t hands, uint32_t second, uint32_t, DObjModelEntry* list, int32_t count, int32_t,
                     int32_t* handsStart, int32_t* secondStart) {
  AddWeapon(hands, "tag_weapon_right", list, &count, handsStart);
  AddWeapon(second, "tag_weapon_left", list, &count, secondStart);
  return count;
}
DObj* CreateModel(int32_t entity, int32_t, const DObjModelEntry* list, int32_t count) {
  ++g_models.creates;
  return DObj_CreateForEntity(list, static_cast<uint16_t>(count), nullptr, entity);
}

// A model of `count` bones: the named ones first, then "<prefix>N" up to the count, all below bone 0.
FFWModelDescription Numbered(const char* name, std::vector<std::string> named, const char* prefix, int32_t count) {
  std::vector<std::string> names = {"tag_origin"};
  names.insert(names.end(), named.begin(), named.end());
  for (int32_t i = static_cast<int32_t>(names.size()); i < count; ++i) names.push_back(prefix + std::to_string(i));
  std::vector<FFWModelBone> bones;
  for (size_t i = 0; i < names.size(); ++i) bones.push_back(animtest::Bone(names[i].c_str(), i == 0 ? -1 : 0, {1, 0, 0}));
  return animtest::Model(name, bones);
}

// A hide-tag list of the fixed 32 entries.
std::vector<std::string> HideTags(std::vector<std::string> tags) {
  tags.resize(32);
  return tags;
}

class PlayerModelBones : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
    g_models = Models{};
    // The body has 40 bones, so weapon bones start in the second mask word; its own
    // "tag_clip" (bone 39) is no weapon's to hide.
    const std::vector<FFWModelDescription> models = {
        Numbered("body", {}, "b", 37),
        Numbered("bigbody", {}, "c", 228),
        Numbered("rifle_model", {"tag_clip", "tag_sight_on", "tag_tip"}, "r", 4),
        Numbered("pistol_model", {"tag_clip", "tag_knife"}, "p", 3),
        Numbered("carbine_model", {"tag_sight_on", "tag_sight_off", "tag_rail", "tag_tip"}, "k", 5),
        Numbered("launcher_model", {"tag_rocket", "tag_clip"}, "l", 23),
        Numbered("hat", {"tag_hat", "tag_clip"}, "h", 3),
    };
    // Body bones after the numbered ones: the two hands and a clip of its own.
    std::vector<FFWModelDescription> all = models;
    for (const char* body : {"body", "bigbody"}) {
      for (FFWModelDescription& m : all) {
        if (m.name != body) continue;
        for (const char* extra : {"tag_weapon_right", "tag_weapon_left", "tag_clip"}) {
          m.bones.push_back(animtest::Bone(extra, 0, {0, 1, 0}));
          m.lods[0].bones.push_back(static_cast<int32_t>(m.bones.size()) - 1);
        }
      }
    }
    // The pistol's "tag_clip" comes after the first empty entry: never read.
    Load({Weapon("rifle"), Weapon("pistol"), Weapon("rpg"), Weapon("carbine")}, {}, all,
         {{"rifle", HideTags({"tag_clip"})}, {"pistol", HideTags({"tag_knife", "", "tag_clip"})}});
    for (const FFWModelDescription& m : all) {
      XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_XMODEL, m.name.c_str());
      ASSERT_NE(e, nullptr) << m.name;
      g_models.byName[m.name] = static_cast<XModel*>(e->header.data);
    }
    rifle_ = static_cast<uint32_t>(Register("rifle"));
    pistol_ = static_cast<uint32_t>(Register("pistol"));
    rpg_ = static_cast<uint32_t>(Register("rpg"));
    carbine_ = static_cast<uint32_t>(Register("carbine"));
    g_models.weaponModel = {
        {rifle_, "rifle_model"}, {pistol_, "pistol_model"}, {rpg_, "launcher_model"}, {carbine_, "carbine_model"}};

    context_ = std::make_unique<BgContext>();
    context_->serverThread = true;
    context_->models = {&BodyModels, &FreeModel, &FindModel, &WeaponModels, &CreateModel};
    BG_SetContext(context_.get());
    ci_ = ClientAnimInfo{};
    ci_.modelValid = 1;
    std::strcpy(ci_.modelName, "body");
    es_ = EntityState{};
    es_.entityNum = kEntity;
    es_.kind = ET_PLAYER;
  }
  void TearDown() override {
    BG_SetContext(nullptr);
    DObj_FreeForEntityNum(kEntity);
    DObj_ResetAll();
    DObj_ReleaseEmptyDuplicateInfo();
    XAnimInfo_ReleaseEndName();
    WeaponFixture::TearDown();
  }

  static DObj* Instance() { return DObj_GetForEntityNum(kEntity); }

  // The instance's models in order.
  static std::string ModelNames(const DObj* obj) {
    std::string out;
    for (int32_t m = 0; m < obj->modelCount; ++m)
      out += std::string(out.empty() ? "" : " ") + DObj_GetModel(obj, m)->name;
    return out;
  }

  // "model:bone" for every hidden bone of the instance, in bone order.
  static std::string Hidden(const DObj* obj) {
    uint32_t mask[8];
    DObj_GetHiddenParts(obj, mask);
    std::string out;
    for (uint32_t b = 0; b < 256; ++b) {
      if (!BoneMask_Test(mask, b)) continue;
      if (b >= obj->boneCount) {
        out += std::string(out.empty() ? "" : " ") + "past-the-end:" + std::to_string(b);
        continue;
      }
      int32_t base;
      const int32_t m = DObj_ModelOfBone(obj, static_cast<int32_t>(b), &base);
      out += std::string(out.empty() ? "" : " ") + DObj_GetModel(obj, m)->name + ":" +
             ScrStr_ToText(DObj_GetModel(obj, m)->boneNames[static_cast<int32_t>(b) - base]);
    }
    return out;
  }

  uint32_t rifle_ = 0, pistol_ = 0, rpg_ = 0, carbine_ = 0;
  std::unique_ptr<BgContext> context_;
  ClientAnimInfo ci_;
  EntityState es_;
};

TEST_F(PlayerModelBones, PartMaskAndHideTagsLandOnTheirBones) {
  enum Gun { kNone, kRifle, kPistol, kRpg, kCarbine };
  struct Case {
    const char* what;
    const char* body;
    Gun hands, second;
    std::vector<uint32_t> partBones;
    bool hideRocket;
    const char* models;
    const char* hidden;
  };
  const Case cases[] = {
      {"part mask alone, across a word boundary", "body", kNone, kNone, {1, 31, 32, 39}, false, "body",
       "body:b1 body:b31 body:b32 body:tag_clip"},
      {"a hands weapon hides its tag on its own model, not the body's", "body", kRifle, kNone, {}, false,
       "body rifle_model", "rifle_model:tag_clip"},
      {"part mask and hide tags together", "body", kRifle, kNone, {5}, false, "body rifle_model",
       "body:b5 rifle_model:tag_clip"},
      {"each weapon hides only its own tags; the list ends at an empty entry", "body", kRifle, kPistol, {}, false,
       "body rifle_model pistol_model", "rifle_model:tag_clip pistol_model:tag_knife"},
      {"a second weapon without a hands weapon", "body", kNone, kPistol, {}, false, "body pistol_model",
       "pistol_model:tag_knife"},
      // Without attachments the iron sight stays up, the other sight and the rail go.
      {"attachment parts of the hands weapon", "body", kCarbine, kNone, {}, false, "body carbine_model",
       "carbine_model:tag_sight_off carbine_model:tag_rail"},
      {"attachment parts of the second weapon", "body", kRifle, kCarbine, {}, false,
       "body rifle_model carbine_model", "rifle_model:tag_clip carbine_model:tag_sight_off carbine_model:tag_rail"},
      {"the rocket is hidden on request", "body", kRpg, kNone, {}, true, "body launcher_model",
       "launcher_model:tag_rocket"},
      {"the rocket stays without the request", "body", kRpg, kNone, {}, false, "body launcher_model", ""},
      {"the bone limit drops the second weapon and its tags with it", "bigbody", kRifle, kRpg, {}, true,
       "bigbody rifle_model", "rifle_model:tag_clip"},
  };
  const uint32_t weapons[] = {0, rifle_, pistol_, rpg_, carbine_};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_models.body = c.body;
    ci_ = ClientAnimInfo{};
    ci_.modelValid = 1;
    std::strcpy(ci_.modelName, c.body);
    ci_.hideRocket = c.hideRocket;
    ci_.rebuildModel = 1;  // each row builds afresh over the last row's instance
    BoneMask_Zero(es_.partMask);
    for (uint32_t b : c.partBones) BoneMask_Set(es_.partMask, b);
    BG_UpdatePlayerModel(-1, Instance(), &es_, &ci_, 0, weapons[c.hands], weapons[c.second], 0);
    const DObj* obj = Instance();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(ModelNames(obj), c.models);
    EXPECT_EQ(Hidden(obj), c.hidden);
    // What is stored for the next comparison is the part mask, not the weapons' additions.
    EXPECT_EQ(std::memcmp(ci_.storedPartMask, es_.partMask, sizeof(es_.partMask)), 0);
  }
}

TEST_F(PlayerModelBones, ACorpseOffTheServerThreadKeepsItsStoredMask) {
  struct Case {
    int32_t kind;
    bool serverThread;
    const char* hidden;
  };
  const Case cases[] = {
      {ET_PLAYER_CORPSE, false, "body:b2"}, {ET_AGENT_CORPSE, false, "body:b2"},
      {ET_PLAYER_CORPSE, true, "body:b1"},  {ET_PLAYER, false, "body:b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.serverThread ? " server" : " other"));
    DObj_FreeForEntityNum(kEntity);
    context_->serverThread = c.serverThread;
    es_.kind = c.kind;
    BoneMask_Zero(es_.partMask);
    BoneMask_Set(es_.partMask, 1);
    BoneMask_Zero(ci_.storedPartMask);
    BoneMask_Set(ci_.storedPartMask, 2);
    BG_UpdatePlayerModel(-1, nullptr, &es_, &ci_, 0, 0, 0, 0);
    ASSERT_NE(Instance(), nullptr);
    EXPECT_EQ(Hidden(Instance()), c.hidden);
  }
}

TEST_F(PlayerModelBones, APartMaskChangeRebuildsWithTheNewHiddenBones) {
  BG_UpdatePlayerModel(-1, nullptr, &es_, &ci_, 0, rifle_, 0, 0);
  ASSERT_EQ(g_models.creates, 1);
  BoneMask_Set(es_.partMask, 3);
  BG_UpdatePlayerModel(-1, Instance(), &es_, &ci_, 0, rifle_, 0, 0);
  EXPECT_EQ(g_models.creates, 2);
  EXPECT_EQ(g_models.frees, 1);  // the old instance first
  EXPECT_EQ(Hidden(Instance()), "body:b3 rifle_model:tag_clip");
  // The same inputs again keep the instance and its bones.
  BG_UpdatePlayerModel(-1, Instance(), &es_, &ci_, 0, rifle_, 0, 0);
  EXPECT_EQ(g_models.creates, 2);
  EXPECT_EQ(Hidden(Instance()), "body:b3 rifle_model:tag_clip");
}

TEST_F(PlayerModelBones, PartModelsFollowTheBodyInSlotOrder) {
  auto part = [&](int32_t slot, bool present, const char* model, const char* tag) {
    ci_.partModels[slot].present = present;
    std::strcpy(ci_.partModels[slot].modelName, model);
    std::strcpy(ci_.partModels[slot].tagName, tag);
  };
  part(0, true, "hat", "b2");
  part(1, true, "nosuch", "b2");  // not found: no model
  part(2, false, "hat", "b2");    // not present
  part(3, true, "hat", "");       // no tag: joined by its bone names
  // The ignore-collision mask is read per slot, bit 0 for slot 0.
  BG_UpdatePlayerModel(-1, nullptr, &es_, &ci_, 0x0Au, rifle_, 0, 0);
  const DObj* obj = Instance();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(ModelNames(obj), "body hat hat rifle_model");
  EXPECT_STREQ(DObj_GetModelParentBoneName(obj, 1), "b2");
  EXPECT_EQ(obj->modelFlags, 1u << 2);  // slot 3's bit, on the second hat
  // The rifle's bones come after both hats; the hats' own clips stay.
  EXPECT_EQ(Hidden(obj), "rifle_model:tag_clip");
}

}  // namespace
