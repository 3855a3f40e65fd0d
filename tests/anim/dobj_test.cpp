// Animated model instances: the bone layout of attached and merged models, the duplicate-bone
// record they share, the pool and its handles, the save and rebuild around a zone change, and
// bone lookup by name.
#include "anim_fixture.h"
#include "common/error_trap.h"

using namespace animtest;

namespace {

// Bone names depend only on the position (b0, b1 and so on), so any two chains share the names of
// their common length. Merging them turns the second one's matching bones into duplicates.
FFWModelDescription Chain(const char* name, int32_t bones) {
  std::vector<FFWModelBone> list;
  for (int32_t i = 0; i < bones; ++i) {
    std::string bone = "b";
    bone += std::to_string(i);
    list.push_back(Bone(bone.c_str(), i == 0 ? -1 : i - 1, {1, 0, 0}));
  }
  return Model(name, list);
}

// The body with two more bones before its weapon tag (as a changed asset would bring).
FFWModelDescription LongerBody() {
  FFWModelDescription m = BodyModel();
  m.name = "body_long";
  // Both new bones hang from bone 1, which keeps its place. Every bone from old index 2 on moves
  // up by two, so the loop starts behind the insertions and shifts only the parents that moved:
  // the weapon tag goes from 8 to 10.
  m.bones.insert(m.bones.begin() + 2, Bone("j_extra1", 1, {0, 0, 1}));
  m.bones.insert(m.bones.begin() + 3, Bone("j_extra2", 1, {0, 0, 1}));
  for (size_t i = 4; i < m.bones.size(); ++i) {
    if (m.bones[i].parent >= 2) m.bones[i].parent += 2;
  }
  return m;
}

class DObjTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel(), HeadModel(), WeaponModel(), LongerBody(), Chain("c100a", 100), Chain("c100b", 100),
                Chain("c55", 55), Chain("c120", 120)},
               {});
  }
  static ScrStringId Name(const char* text) { return ScrStr_FindText(text); }
};

TEST_F(DObjTest, AnAttachedModelHangsFromItsBoneWithoutDuplicates) {
  // The body fills bones 0 to 8 and the weapon's two bones follow, which makes 11 bones and a base
  // of 9 for the second model.
  DObj* obj = Create(1, {{"body", ""}, {"weapon", "tag_weapon"}});
  EXPECT_EQ(obj->boneCount, 11);
  EXPECT_EQ(DObj_GetModelBoneBase(obj, 1), 9);
  EXPECT_EQ(DObj_GetModelParentBone(obj, 0), BONE_INDEX_NONE);
  EXPECT_EQ(DObj_GetModelParentBone(obj, 1), 8);  // the body's tag_weapon
  EXPECT_EQ(obj->duplicateInfo, DObj_GetEmptyDuplicateInfo());
  // Even the empty record has its full frame: 32 bytes of bone mask and one end byte, with no
  // pairs between them.
  EXPECT_EQ(obj->duplicateInfoLength, 33);
  EXPECT_FLOAT_EQ(obj->radius, 22.0f);  // the weapon's 12 on top of the body's 10
  EXPECT_STREQ(DObj_GetModelParentBoneName(obj, 1), "tag_weapon");
  EXPECT_EQ(DObj_GetModelParentBoneName(obj, 0), nullptr);
  EXPECT_EQ(obj->skeletonLock.load(), 1u);  // instances of game entities hold their lock
}

TEST_F(DObjTest, MergedModelsShareOneDuplicateRecord) {
  DObj* a = Create(1, {{"body", ""}, {"head", ""}});
  // Duplicates keep their own index in the layout: the body's 9 bones and the head's 3 make 12,
  // although the head's first two repeat bones of the body.
  EXPECT_EQ(a->boneCount, 12);
  const uint8_t* info = DObj_GetDuplicateInfo(a);
  const auto* mask = reinterpret_cast<const uint32_t*>(info);
  for (uint32_t b = 0; b < 12; ++b) EXPECT_EQ(BoneMask_Test(mask, b), b == 9 || b == 10) << b;
  // Pairs: duplicate + 1, source + 1 (the body's j_neck and j_head), then the end.
  EXPECT_EQ(std::vector<uint8_t>(info + 32, info + 37), (std::vector<uint8_t>{10, 3, 11, 4, 0}));
  // 32 mask bytes, two pairs of two bytes and the end byte.
  EXPECT_EQ(a->duplicateInfoLength, 37);
  // The same model list gives the same record, so the second instance adds a reference and makes
  // no copy.
  DObj* b = Create(2, {{"body", ""}, {"head", ""}});
  EXPECT_EQ(b->duplicateInfo, a->duplicateInfo);
  EXPECT_EQ(Anim_RecordReferences(a->duplicateInfo), 2u);
  // The id is kept aside because both instances are gone by the time the count is checked.
  const ScrStringId shared = a->duplicateInfo;
  DObj_FreeForEntityNum(1);
  DObj_FreeForEntityNum(2);
  EXPECT_EQ(Anim_RecordReferences(shared), 0u);
}

TEST_F(DObjTest, MoreThan254BonesIsFatal) {
  // 100 + 100 + 55 is 255, one bone over the limit, so the last model is the one that breaks it.
  std::vector<DObjModelEntry> list = {{FindModel("c100a"), 0, 0}, {FindModel("c100b"), 0, 0}, {FindModel("c55"), 0, 0}};
  EXPECT_EQ(QzTest_FatalMessage([&] { DObj_CreateForClientEntity(list.data(), 3, nullptr, 5); }),
            "dobj for xmodel 'c100a' has more than 254 bones (255, 2, 3) (see console for details)");
  DObj_ResetAll();
}

TEST_F(DObjTest, ThePoolHands2046InstancesAndSearchesOnFromTheLastSlot) {
  DObjModelEntry body = {FindModel("body"), 0, 0};
  // The pool reports 2048, but only 2046 instances can be made; the create after them is the one
  // that must fail.
  for (int32_t i = 0; i < 2046; ++i) ASSERT_NE(DObj_CreateForClientEntity(&body, 1, nullptr, i), nullptr);
  EXPECT_EQ(QzTest_FatalMessage([&] { DObj_CreateForClientEntity(&body, 1, nullptr, 2046); }),
            "No free DObjs (2048 exhausted).\n");
  // The loop runs one past the last instance on purpose: entity 2046 never got one, and freeing it
  // must leave the count right. With everything freed the count is 2047, one more than can be
  // handed out.
  for (int32_t i = 0; i <= 2046; ++i) DObj_FreeForClientEntity(i);
  EXPECT_EQ(DObj_FreeCount(), 2047);
  EXPECT_EQ(DObj_GetForClientEntity(3), nullptr);

  // The reset puts the search back at a known start, which the slot distances below depend on.
  DObj_ResetAll();
  DObj* first = DObj_CreateForClientEntity(&body, 1, nullptr, 0);
  DObj_CreateForClientEntity(&body, 1, nullptr, 1);
  DObj_FreeForClientEntity(0);
  // The freed slot waits until the search comes round to it again.
  DObj* next = DObj_CreateForClientEntity(&body, 1, nullptr, 2);
  EXPECT_NE(next, first);
  // The first two creates took neighbouring slots, so the third lands two past the first, although
  // the first is free again.
  EXPECT_EQ(next - first, 2);
  DObj_FreeForClientEntity(1);
  DObj_FreeForClientEntity(2);
}

TEST_F(DObjTest, ARebuildFollowsTheAttachBoneByNameAndKeepsHiddenPartsAndTheLock) {
  DObj* obj = Create(4, {{"body", ""}, {"weapon", "tag_weapon"}});
  uint32_t hidden[8] = {0x40000000u, 0, 0, 0, 0, 0, 0, 0};
  DObj_SetHiddenParts(obj, hidden);
  // The save has to come before the header is swapped, while the attach bone can still be looked
  // up in the old layout. The rebuild then finds that name in the new one; a kept index of 8 would
  // now point at a different bone.
  DObj_SaveAll();
  // The body's header changes under the instance: two bones come before the weapon tag.
  XModel* body = FindModel("body");
  // The header belongs to the loaded asset, so it is copied here and put back at the end, after
  // the instance built on the swapped one is freed.
  const XModel saved = *body;
  *body = *FindModel("body_long");
  DObj_RebuildAll();
  // The long body has 11 bones and the weapon 2, with the weapon tag now at 10.
  EXPECT_EQ(obj->boneCount, 13);
  EXPECT_EQ(DObj_GetModelParentBone(obj, 1), 10);
  uint32_t after[8];
  DObj_GetHiddenParts(obj, after);
  EXPECT_EQ(after[0], 0x40000000u);
  EXPECT_EQ(obj->skeletonLock.load(), 1u);
  DObj_FreeForEntityNum(4);
  *body = saved;
}

TEST_F(DObjTest, BonesAreFoundByNameInTheOrderEachLookupPromises) {
  // The body takes bones 0 to 8, the head 9 to 11 and the weapon 12 and 13. The origin therefore
  // exists at 0 and 12, and the neck at 2 and, as a duplicate, at 9.
  DObj* obj = Create(1, {{"body", ""}, {"head", ""}, {"weapon", "tag_weapon"}});
  const ScrStringId origin = Name("tag_origin");
  const ScrStringId neck = Name("j_neck");
  struct Case {
    const char* what;
    // The cache byte is both input and output. 255 means known to be absent and ends the lookup at
    // once, 254 means not looked up yet, and any other value is a guess that is checked against
    // the name: 5 isn't the origin, so it becomes 0.
    uint8_t cacheIn;
    bool found;
    uint8_t cacheOut;
    int32_t firstModel;
    ScrStringId name;
  } cases[] = {
      {"absent cache stays absent", 255, false, 255, 0, origin},
      {"first model wins", 254, true, 0, 0, origin},
      {"stale cache is corrected", 5, true, 0, 0, origin},
      {"a duplicate finds the earlier model's bone", 254, true, 2, 0, neck},
      {"from a later model", 254, true, 9, 1, neck},
      {"missing name", 254, false, 255, 0, Name("j_jaw") + 100000},
  };
  for (const Case& c : cases) {
    uint8_t cache = c.cacheIn;
    // A first model of 0 selects the plain lookup. Starting from model 1 passes over the body,
    // which is why the neck comes out as the head's own bone 9 and not 2.
    const bool found = c.firstModel ? DObj_FindBoneFromModel(obj, c.name, c.firstModel, &cache)
                                    : DObj_FindBoneByName(obj, c.name, &cache);
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(cache, c.cacheOut) << c.what;
  }
  EXPECT_EQ(DObj_FindBoneLast(obj, origin), 12);
  EXPECT_EQ(DObj_FindBoneAfter(obj, origin, 8), 12);  // the head lacks it
  // 254 as the starting bone means from the beginning, so the first match is bone 0.
  EXPECT_EQ(DObj_FindBoneAfter(obj, origin, 254), 0);
  // Model names are compared without regard to case, and a name the model lacks gives 255.
  EXPECT_EQ(DObj_FindBoneAfterInModel(obj, "WEAPON", origin, 254), 12);
  EXPECT_EQ(DObj_FindBoneLastInModel(obj, "Body", origin), 0);
  EXPECT_EQ(DObj_FindBoneLastInModel(obj, "head", origin), 255);
  // The wrist, then its finger and the weapon tag, then the end; the weapon's bones never.
  uint8_t cursor = BONE_INDEX_UNSET;
  std::vector<int> walk;
  while (DObj_FindNextDescendantBone(obj, 6, &cursor)) walk.push_back(cursor);
  EXPECT_EQ(walk, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(cursor, 255);
}

// Here the model index picks one model with no fallback to the others. A failed lookup writes the
// absent value to the cache, also when the model index is out of range, and a cache that already
// says absent is believed even where the weapon does have the bone.
TEST_F(DObjTest, ATagIsFoundInTheGivenModelOnly) {
  DObj* obj = Create(1, {{"body", ""}, {"head", ""}, {"weapon", "tag_weapon"}});
  const ScrStringId origin = Name("tag_origin");
  struct Case {
    const char* what;
    ScrStringId name;
    int32_t model;
    uint8_t cacheIn;
    bool found;
    uint8_t bone;
  } cases[] = {
      {"the weapon's origin", origin, 2, BONE_INDEX_UNSET, true, 12},
      {"the body's origin", origin, 0, BONE_INDEX_UNSET, true, 0},
      {"the head lacks it", origin, 1, BONE_INDEX_UNSET, false, BONE_INDEX_NONE},
      {"the head's own neck", Name("j_neck"), 1, BONE_INDEX_UNSET, true, 9},
      {"no such model", origin, 3, BONE_INDEX_UNSET, false, BONE_INDEX_NONE},
      {"a negative model", origin, -1, BONE_INDEX_UNSET, false, BONE_INDEX_NONE},
      {"no name", 0, 0, BONE_INDEX_UNSET, false, BONE_INDEX_NONE},
      {"known absent", origin, 2, BONE_INDEX_NONE, false, BONE_INDEX_NONE},
  };
  for (const Case& c : cases) {
    uint8_t bone = c.cacheIn;
    EXPECT_EQ(DObj_FindBoneForTag(obj, c.name, c.model, &bone), c.found) << c.what;
    EXPECT_EQ(bone, c.bone) << c.what;
  }
}

TEST_F(DObjTest, LevelOfDetailChoiceAndMasks) {
  XModel* body = FindModel("body");
  // The level distances are written into the shared asset, so the whole header is saved first and
  // restored after the loop.
  const XModel saved = *body;
  body->numLods = 3;
  body->lodInfo[0].dist = 250;
  body->lodInfo[1].dist = 500;
  body->lodInfo[2].dist = 1000;
  struct Case {
    int8_t firstLod;
    float distance, lastDistance;
    int32_t lod;
  } cases[] = {{0, 100, 0, 0}, {0, 300, 0, 1}, {0, 800, 900, 2}, {0, 800, 1000, -1}, {1, 0, 0, 1}, {0, 250, 0, 1}};
  // A level's distance is an exclusive limit: 250 is already level 1, as is 300, which lies below
  // 500. The first level is a floor, so with 1 even distance 0 gives level 1.
  for (const Case& c : cases) {
    body->firstLod = c.firstLod;
    EXPECT_EQ(XModel_GetLodForDistance(body, c.distance, c.lastDistance), c.lod) << c.distance << " " << c.firstLod;
  }
  *body = saved;

  DObj* obj = Create(1, {{"body", ""}, {"head", ""}});
  uint32_t mask[8];
  // One level is given per model, in instance order, and -1 leaves that model's bones out: only
  // the body's 0 to 8 remain.
  const int8_t bodyOnly[2] = {0, -1};
  DObj_GetLodBoneMask(obj, mask, bodyOnly);
  for (uint32_t b = 0; b < 12; ++b) EXPECT_EQ(BoneMask_Test(mask, b), b < 9) << b;
  const int8_t both[2] = {0, 0};
  DObj_GetLodBoneMask(obj, mask, both);
  for (uint32_t b = 0; b < 12; ++b) EXPECT_TRUE(BoneMask_Test(mask, b)) << b;
  // A first model without a level empties the whole mask and returns 0, even though the head has
  // one.
  const int8_t none[2] = {-1, 0};
  EXPECT_EQ(DObj_GetLodBoneMask(obj, mask, none), 0);
  EXPECT_TRUE(BoneMask_IsZero(mask));
}

TEST_F(DObjTest, AModelWhoseParentsDoNotComeFirstIsRefused) {
  XModel* body = FindModel("body");
  const XModel saved = *body;
  // The list holds one entry for each bone that isn't a root, and each entry is the distance back
  // to the parent. With a single root, entry 2 belongs to bone 3, and 3 - 9 is -6. The damage is
  // done to a copy, which must live until the create is over.
  std::vector<uint8_t> parents(body->parentList, body->parentList + body->numBones - body->numRootBones);
  parents[2] = 9;  // bone 3 would hang from bone -6
  body->parentList = parents.data();
  DObjModelEntry entry = {body, 0, 0};
  EXPECT_TRUE(QzTest_Unwound([&] { DObj_CreateForClientEntity(&entry, 1, nullptr, 0); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "xmodel 'body' has a bone whose parent does not come before it");
  // The error was raised on purpose; left in place, its state would carry over into later tests.
  Com_ResetErrorStateForTest();
  *body = saved;
  DObj_ResetAll();
}

TEST_F(DObjTest, MoreThan111DuplicatesKeepTheirWholeRecord) {
  // Attaching the same chain twice makes all 120 bones of the second copy duplicates and stays
  // under the 254-bone limit.
  DObj* obj = Create(1, {{"c120", ""}, {"c120", ""}});
  EXPECT_EQ(obj->boneCount, 240);
  // The length is 273. 111 pairs give 33 + 222 = 255, the most a single byte can count, so a
  // narrower length would cut this record short.
  EXPECT_EQ(obj->duplicateInfoLength, 33 + 2 * 120);
  const uint8_t* info = DObj_GetDuplicateInfo(obj);
  // Pair 119 starts at byte 270 and the end byte is at 272, the last of the 273.
  EXPECT_EQ(info[32 + 2 * 119], 240);  // the last pair: bone 239 + 1 from bone 119 + 1
  EXPECT_EQ(info[32 + 2 * 119 + 1], 120);
  EXPECT_EQ(info[32 + 2 * 120], 0);
  const ScrStringId id = obj->duplicateInfo;
  DObj_FreeForEntityNum(1);
  EXPECT_EQ(Anim_RecordReferences(id), 0u);
}

}  // namespace
