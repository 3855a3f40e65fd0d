// The bodies of agents and corpses on skinned models written by the fastfile writer: which
// animation record each is built from, the models and tags that record names, the tree that
// animates the instance, and the kinds that keep building from their model fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/entity_model_services.h"
#include "ai/bots/agent.h"
#include "anim/anim_fixture.h"
#include "core/strings.h"
#include "game/builtins/gscr_mover.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/missiles/g_corpse.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "vehicles/veh_instance.h"

namespace {

using animtest::BodyModel;
using animtest::Bone;
using animtest::Model;
using animtest::StillAnim;

using modeltest::ModelsOf;

// Rewrites the whole record, so nothing of an earlier case survives. An empty body leaves
// modelValid at 0, and an empty part leaves partModels[0] absent, in which case the tag is not
// looked at.
void SetRecord(ClientAnimInfo* ci, const char* body, const char* part, const char* tag, XAnimTree* tree) {
  *ci = {};
  I_CopyTerminated(ci->modelName, body, sizeof(ci->modelName));
  ci->modelValid = body[0] ? 1 : 0;
  if (part[0]) {
    ci->partModels[0].present = 1;
    I_CopyTerminated(ci->partModels[0].modelName, part, sizeof(ci->partModels[0].modelName));
    I_CopyTerminated(ci->partModels[0].tagName, tag, sizeof(ci->partModels[0].tagName));
  }
  ci->animTree = tree;
}

// Stands up what G_InitEntityModel needs: four models, one still animation, the configstrings and
// model table, an empty entity pool and a zeroed BgContext. A test prepares an entity and often a
// record, builds, then reads the instance back through ObjOf.
class KindModels : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // A bone's second argument is its parent's index, -1 for a root. The order fixes the bone
    // numbers: in the car tag_origin is 0, tag_turret 1 and tag_body 2, which the vehicle test
    // relies on.
    LoadAssets({BodyModel(),
                Model("gun", {Bone("tag_gun", -1, {0, 0, 0}), Bone("tag_gun_flash", 0, {10, 0, 0})}),
                Model("hat", {Bone("tag_hat", -1, {0, 0, 0}), Bone("tag_hat_top", 0, {0, 0, 3})}),
                Model("car", {Bone("tag_origin", -1, {0, 0, 0}), Bone("tag_turret", 0, {0, 0, 40}),
                              Bone("tag_body", 0, {0, 0, 20})})},
               {StillAnim("still", 10, true)});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    const char* names[] = {"body", "gun", "hat", "car"};
    // The four names take places 1 to 4 of the family. Place 0 is left out, as a zero in an
    // entity's attachModels stands for no model.
    for (int32_t i = 0; i < 4; ++i) SV_SetConfigstring(CS_FAMILY_MODEL + 1 + i, names[i]);
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    G_ResetEntityPool(0);
    context_ = std::make_unique<BgContext>();
    // Clearing must come before serverThread and the model services are set, or it would wipe them
    // again.
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->serverThread = true;
    modeltest::InstallModelServices(context_.get(), FindModel);
    BG_SetContext(context_.get());
    // Both trees play the same animation, so the tests can tell them apart only by their address.
    liveTree_ = TreeOf({"still"});
    keptTree_ = TreeOf({"still"});
    agent_ = std::make_unique<Agent>();
  }
  void TearDown() override {
    // Goes by entity number over the whole range, so an instance left behind by a test that
    // stopped early is freed too, while the context is still set.
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (DObj_GetForEntityNum(n)) DObj_FreeForEntityNum(n);
    // The slots are globals and would carry a body or a tree pointer into the next test. Free
    // slots hold -1, because 0 is itself an entity number.
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    // The global pointer is withdrawn while context_ still owns the object, which is destroyed
    // only with the fixture.
    BG_SetContext(nullptr);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    AnimFixture::TearDown();
  }

  // Takes the entity at a chosen number instead of spawning one, because the number ranges for
  // agents, clones and agent corpses matter to the tests. It builds no instance; that is left to
  // the caller.
  gentity* Entity(int32_t n, int32_t kind, const char* model) {
    gentity* ent = &g_entities[n];
    G_InitEntityState(ent);
    ent->entityState.kind = kind;
    G_SetEntityModelName(ent, model);
    return ent;
  }
  // The fixture owns the one Agent that agentRec points to, so a test can have a single agent
  // entity at a time.
  gentity* AgentEntity(const char* model) {
    gentity* ent = Entity(ENTITY_FIRST_AGENT + 2, ET_AGENT, model);
    ent->agentRec = agent_.get();
    return ent;
  }
  // Gives null for an entity without an instance, which some tests expect.
  static DObj* ObjOf(const gentity* ent) { return DObj_GetForEntityNum(G_EntityNumber(ent)); }
  static ScrStringId Tag(const char* name) { return ScrStr_FindText(name); }

  std::unique_ptr<BgContext> context_;
  std::unique_ptr<Agent> agent_;
  XAnimTree* liveTree_ = nullptr;  // the agent's own record's
  XAnimTree* keptTree_ = nullptr;  // a corpse slot's
};

// In each case the model field and the record disagree, so the built list shows which one was
// used. ModelsOf puts the body first and writes an attachment as model@tag.
TEST_F(KindModels, AgentsAndCorpsesAreBuiltFromTheirOwnAnimationRecord) {
  enum Source { kAgent, kPlayerCorpse, kAgentCorpse };
  struct Case {
    const char* name;
    Source source;
    const char* modelField;
    // What the record held before the build; an agent's is refreshed from its fields.
    const char* recordBody;
    const char* recordPart;
    const char* recordTag;
    std::vector<std::string> expected;
  } cases[] = {
      // The model field names the body; the record's old name is replaced.
      {"agent", kAgent, "body", "hat", "", "", {"body"}},
      {"agent without a model", kAgent, "", "body", "", "", {}},
      // The corpse shows what its slot kept, not its model field.
      {"player corpse", kPlayerCorpse, "hat", "body", "gun", "tag_weapon", {"body", "gun@tag_weapon"}},
      {"agent corpse", kAgentCorpse, "hat", "body", "hat", "j_head", {"body", "hat@j_head"}},
      {"player corpse kept without a model", kPlayerCorpse, "hat", "", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity* ent = nullptr;
    ClientAnimInfo* record = nullptr;
    XAnimTree* tree = nullptr;
    switch (c.source) {
      case kAgent:
        ent = AgentEntity(c.modelField);
        record = BG_GetClientAnimInfo(G_EntityNumber(ent));
        tree = liveTree_;
        break;
      case kPlayerCorpse:
        ent = Entity(ENTITY_FIRST_CLONE + 3, ET_PLAYER_CORPSE, c.modelField);
        // Slot 5 holds clone 3: the numbers differ on purpose of the check, so a slot found by
        // position instead of by its entityNumber would give the wrong record.
        g_playerCorpseSlots[5].entityNumber = G_EntityNumber(ent);
        g_playerCorpseSlots[5].animTree = keptTree_;
        record = &g_playerCorpseSlots[5].anim;
        tree = keptTree_;
        break;
      case kAgentCorpse:
        ent = Entity(ENTITY_FIRST_AGENT_CORPSE + 6, ET_AGENT_CORPSE, c.modelField);
        g_agentCorpseSlots[2].entityNumber = G_EntityNumber(ent);
        g_agentCorpseSlots[2].animTree = keptTree_;
        record = &g_agentCorpseSlots[2].anim;
        tree = keptTree_;
        break;
    }
    // Comes after the switch because only there are the record and its tree known. For a corpse
    // the tree is then in both the slot and the slot's record.
    SetRecord(record, c.recordBody, c.recordPart, c.recordTag, tree);
    G_InitEntityModel(ent, false);
    EXPECT_EQ(ModelsOf(ObjOf(ent)), c.expected);
    // Where nothing is to be shown ObjOf may be null, so the tree is read only when models are
    // expected.
    if (!c.expected.empty()) {
      EXPECT_EQ(ObjOf(ent)->tree, tree);
    }
    // The refresh also works towards empty: in the case without a model the record goes from
    // "body" to "".
    if (c.source == kAgent) {
      EXPECT_STREQ(record->modelName, c.modelField);
    }
    // The two player corpse cases share one entity number and one slot, so the instance must go
    // before the next case builds.
    G_FreeEntityModel(ent);
  }
}

TEST_F(KindModels, AnAgentShowsWhatIsAttachedOrDetachedAtOnce) {
  gentity* ent = AgentEntity("body");
  ClientAnimInfo* record = BG_GetClientAnimInfo(G_EntityNumber(ent));
  // Only the tree is given; the name "body" has to come from the entity's model field during the
  // build.
  SetRecord(record, "", "", "", liveTree_);
  G_InitEntityModel(ent, false);
  ASSERT_EQ(ModelsOf(ObjOf(ent)), (std::vector<std::string>{"body"}));

  // The last argument sets the model's bit in modelFlags. Bits follow the order in the instance,
  // body 0, gun 1, hat 2, so the gun gives 1 << 1 = 2 and the hat, attached with false, adds
  // nothing.
  ASSERT_EQ(G_EntityAttachModel(ent, "gun", Tag("tag_weapon"), true), 1);
  ASSERT_EQ(G_EntityAttachModel(ent, "hat", Tag("j_head"), false), 1);
  const DObj* obj = ObjOf(ent);
  EXPECT_EQ(ModelsOf(obj), (std::vector<std::string>{"body", "gun@tag_weapon", "hat@j_head"}));
  // The gun was attached taking no part in collision.
  EXPECT_EQ(obj->modelFlags, 1u << 1);
  EXPECT_EQ(obj->tree, liveTree_);

  ASSERT_EQ(G_EntityDetachModel(ent, "gun", Tag("tag_weapon")), 1);
  EXPECT_EQ(ModelsOf(ObjOf(ent)), (std::vector<std::string>{"body", "hat@j_head"}));
  // The gun was part 0 and the hat part 1. After the detach the hat is the only part left and
  // entry 1 is empty again, so the record keeps no stale second part.
  EXPECT_EQ(record->partModels[1].present, 0);
}

// Walks one agent through hat, body and no model. Each change of name is followed by a build,
// which must bring the instance in line with the new name.
TEST_F(KindModels, AnAgentsNewModelReplacesTheOldBody) {
  gentity* ent = AgentEntity("hat");
  SetRecord(BG_GetClientAnimInfo(G_EntityNumber(ent)), "", "", "", liveTree_);
  G_InitEntityModel(ent, false);
  ASSERT_EQ(ModelsOf(ObjOf(ent)), (std::vector<std::string>{"hat"}));
  G_SetEntityModelName(ent, "body");
  G_InitEntityModel(ent, false);
  EXPECT_EQ(ModelsOf(ObjOf(ent)), (std::vector<std::string>{"body"}));
  G_SetEntityModelName(ent, "");
  G_InitEntityModel(ent, false);
  // An empty name removes the instance instead of leaving the last body standing.
  EXPECT_EQ(ObjOf(ent), nullptr);
}

TEST_F(KindModels, KindsWithoutARecordOfTheirOwnBuildFromTheirModelFields) {
  struct Case {
    const char* name;
    int32_t entity;
    int32_t kind;
  } cases[] = {
      {"general entity", ENTITY_FIRST_GENERAL, ET_GENERAL},
      // A body no corpse slot holds has nothing kept of anyone.
      {"player corpse no slot holds", ENTITY_FIRST_CLONE, ET_PLAYER_CORPSE},
      {"agent corpse no slot holds", ENTITY_FIRST_AGENT_CORPSE, ET_AGENT_CORPSE},
  };
  // A slot holding another body lends its record to no one else.
  g_playerCorpseSlots[0].entityNumber = ENTITY_FIRST_CLONE + 1;
  // The neighbour's record says "body" while the entities under test say "hat", so a record taken
  // from the wrong slot would show up in the model list.
  SetRecord(&g_playerCorpseSlots[0].anim, "body", "", "", keptTree_);
  g_agentCorpseSlots[0].entityNumber = ENTITY_FIRST_AGENT_CORPSE + 1;
  SetRecord(&g_agentCorpseSlots[0].anim, "body", "", "", keptTree_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity* ent = Entity(c.entity, c.kind, "hat");
    // The gun hangs on tag_hat_top, a bone of the hat itself, so the attachment can be resolved
    // only if the hat is the body of the instance.
    ent->attachModels[0] = static_cast<uint16_t>(G_ModelIndex("gun"));
    ent->attachTags[0] = Tag("tag_hat_top");
    G_InitEntityModel(ent, false);
    EXPECT_EQ(ModelsOf(ObjOf(ent)), (std::vector<std::string>{"hat", "gun@tag_hat_top"}));
    // A rebuild of such an entity keeps the tree its instance had.
    DObj_SetAnimTree(ObjOf(ent), liveTree_);
    G_InitEntityModel(ent, false);
    EXPECT_EQ(ObjOf(ent)->tree, liveTree_);
    ent->attachModels[0] = 0;
    ent->attachTags[0] = 0;
    G_FreeEntityModel(ent);
  }
  // An item shows its weapon's world model, never its model fields: without a weapon, nothing.
  gentity* item = Entity(ENTITY_FIRST_GENERAL + 1, ET_ITEM, "hat");
  // The item does carry the name "hat", so a build from its model fields would have left an
  // instance here.
  G_InitEntityModel(item, false);
  EXPECT_EQ(ObjOf(item), nullptr);
}

TEST_F(KindModels, TheModelIndexReachesTheStateWordAClientDrawsFrom) {
  // Differs from the index of the car and the hat, so a word that was not written can be told from
  // one that was.
  constexpr int32_t kUntouched = 0x2BAD;
  struct Case {
    const char* name;
    int32_t kind;
    int32_t animIndex;  // a script model's playing animation
    bool written;
  } cases[] = {
      {"general entity", ET_GENERAL, 0, true},
      {"turret", ET_TURRET, 0, true},
      {"plane", ET_PLANE, 0, true},
      {"script mover", ET_SCRIPTMOVER, 0, true},
      {"helicopter", ET_HELICOPTER, 0, true},
      {"vehicle", ET_VEHICLE, 0, true},
      // Its animation is what the client plays; the model word keeps what it had.
      {"script model playing an animation", ET_SCRIPTMOVER, 7, false},
      // Kinds whose word 35 means something else are left alone.
      {"fx", ET_FX, 0, false},
      {"primary light", ET_PRIMARY_LIGHT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity* ent = Entity(ENTITY_FIRST_GENERAL + 4, c.kind, "car");
    ent->entityState.typeWords[ES_MODEL_WORD] = kUntouched;
    // Set before the build, since a script mover with a nonzero index here must keep its model
    // word: with 7 the word stays 0x2BAD, with 0 it becomes the car's index.
    ent->entityState.typeWords[ES_MOVER_ANIM_INDEX_WORD] = c.animIndex;
    G_InitEntityModel(ent, false);
    EXPECT_EQ(ent->entityState.typeWords[ES_MODEL_WORD], c.written ? G_ModelIndex("car") : kUntouched);
    EXPECT_EQ(ent->entityState.typeWords[ES_MOVER_ANIM_INDEX_WORD], c.animIndex);
    // A new model is sent as soon as the instance is rebuilt; no model leaves the word alone.
    G_SetEntityModelName(ent, "hat");
    G_CreateEntityModel(ent);
    EXPECT_EQ(ent->entityState.typeWords[ES_MODEL_WORD], c.written ? G_ModelIndex("hat") : kUntouched);
    G_SetEntityModelName(ent, "");
    G_CreateEntityModel(ent);
    // For a general entity the word goes from 0x2BAD to the car's index, then the hat's, and stays
    // at the hat's once the name is empty.
    EXPECT_EQ(ent->entityState.typeWords[ES_MODEL_WORD], c.written ? G_ModelIndex("hat") : kUntouched);
    ent->entityState.typeWords[ES_MOVER_ANIM_INDEX_WORD] = 0;
    G_FreeEntityModel(ent);
  }
}

TEST_F(KindModels, ABodyRebuiltByItsFramePassStaysOnItsSlotsTree) {
  struct Case {
    const char* name;
    int32_t entity;
    int32_t kind;
  } cases[] = {{"player corpse", ENTITY_FIRST_CLONE + 2, ET_PLAYER_CORPSE},
               {"agent corpse", ENTITY_FIRST_AGENT_CORPSE + 4, ET_AGENT_CORPSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity* ent = Entity(c.entity, c.kind, "hat");
    ClientAnimInfo* record = nullptr;
    if (c.kind == ET_PLAYER_CORPSE) {
      g_playerCorpseSlots[1] = {c.entity, keptTree_, {}, {}, 0, 0, 0};
      record = &g_playerCorpseSlots[1].anim;
    } else {
      g_agentCorpseSlots[1] = {c.entity, keptTree_, {}, {}, 0, 0, 0, 0};
      record = &g_agentCorpseSlots[1].anim;
    }
    SetRecord(record, "body", "", "", keptTree_);
    // The body's client number word names a client whose own record has another tree.
    BG_GetClientAnimInfo(0)->animTree = liveTree_;
    // The first build must already take the slot's tree and not the one of client 0.
    G_InitEntityModel(ent, false);
    ASSERT_EQ(ObjOf(ent)->tree, keptTree_);
    // A new part mask makes the frame pass rebuild the body (j_head hidden).
    ent->entityState.partMask[0] = 0x80000000u >> 3;
    // Part bits count down from the highest: 0x80000000 >> 3 is 0x10000000, part 3.
    G_RunCorpseAnims(ent);
    // Looked up again, as the rebuild may have put another object in place of the one seen before.
    const DObj* obj = ObjOf(ent);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->hiddenParts[0], 0x80000000u >> 3);
    EXPECT_EQ(obj->tree, keptTree_);
    G_FreeEntityModel(ent);
  }
}

TEST_F(KindModels, AVehicleFindsItsTagsOnItsRebuiltModel) {
  gentity* ent = Entity(ENTITY_FIRST_GENERAL + 3, ET_VEHICLE, "car");
  auto veh = std::make_unique<VehicleInstance>();
  veh->entity = ent;
  // The link runs both ways; the build reaches the vehicle's tagBones through the entity.
  ent->vehicleInstance = veh.get();
  struct Case {
    const char* model;
    int32_t body;
    int32_t turret;
  } cases[] = {{"car", 2, 1}, {"hat", -1, -1}, {"car", 2, 1}};
  // Going from car to hat and back shows that the bones are looked up at each build: the numbers
  // found on the car must not outlive it, and must return with it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    G_SetEntityModelName(ent, c.model);
    G_InitEntityModel(ent, false);
    EXPECT_EQ(veh->tagBones[VEH_SLOT_BODY], c.body);
    EXPECT_EQ(veh->tagBones[VEH_SLOT_TURRET], c.turret);
    // Neither model has a bone for this slot, and a tag that is not found reads -1.
    EXPECT_EQ(veh->tagBones[VEH_SLOT_PLAYER], -1);
  }
  // The vehicle is destroyed at the end of this test, before TearDown goes over the entities, so
  // the pointer must not stay.
  ent->vehicleInstance = nullptr;
}

}  // namespace
