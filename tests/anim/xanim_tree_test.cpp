// Anim sets and trees: building, the sync and additive checks, the fixed trees and accessors;
// the anim info pool: sibling order, restart copies, bone maps, copies and the archive.
#include "anim_fixture.h"
#include "common/error_trap.h"
#include "core/memfile.h"

using namespace animtest;

namespace {

// Builds small anim sets by hand, plays them on objects made from three test models, and checks
// the resulting flags, info records, bone maps and saved data. The clips made here differ in name,
// length and looping but name the same two bones in the same order, which is what lets different
// animations end up with one shared bone map. Sets come from NewSet and are filled entry by entry;
// trees built on them draw their infos from one common pool, so the counts of infos in use take in
// all the trees of a test. Code expected to raise an error runs through Drop, which hands back the
// message and clears the error state.
FFWAnimDescription Simple(const char* name, uint16_t frames, float rate, bool looping) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = frames;
  a.frameRate = rate;
  a.flags = looping ? XANIM_FLAG_LOOPING : 0;
  FFWAnimBoneTrack t;
  t.bone = "j_spine";
  t.rotation = FFW_ROT_NONE;
  t.translation = FFW_POS_NONE;
  FFWAnimBoneTrack w;
  w.bone = "tag_weapon";
  w.rotation = FFW_ROT_NONE;
  a.bones = {t, w};
  return a;
}

// The models matter as much as the clips: "other" lists tag_weapon before j_spine, the reverse of
// the clips' track order, so a bone map that merely copied track order would give wrong indices
// there.
class XAnimTreeTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel(), WeaponModel(), Model("other", {Bone("tag_weapon", -1, {0, 0, 0}), Bone("j_spine", 0, {1, 0, 0})})},
               {Simple("run", 31, 30, false), Simple("loop", 30, 30, true), Simple("idle", 30, 30, true)});
  }

  // The set is laid over a zero-filled byte buffer sized for its entries and held in sets_, so
  // callers don't free it. Entries a test never fills stay all zero.
  XAnimSet* NewSet(int32_t count) {
    sets_.emplace_back(XAnimSet_Size(count), 0);
    auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
    set->count = count;
    return set;
  }

  // Returns an empty string when the body runs to its end, so a test can compare with "" to demand
  // success. The message is copied before the error state is reset, and the reset lets the next
  // case in a loop start afresh.
  std::string Drop(const std::function<void()>& body) {
    if (!QzTest_Unwound(body)) return "";
    std::string message = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }
};

TEST_F(XAnimTreeTest, TheSyncAndAdditiveChecksRefuseBadSets) {
  struct Case {
    const char* what;
    std::function<void(XAnimSet*)> build;  // 8 entries
    std::string error;
  } cases[] = {
      {"nested additives",
       [](XAnimSet* s) {
         // After the name come the first child's index, the number of children and the flags. This
         // case builds from the root down and never calls XAnim_ValidateSyncFlags, so the refusal
         // has to come from XAnim_SetBlendNode itself, once "inner" is made additive below the
         // additive "outer".
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_SetBlendNode(s, 1, "outer", 2, 1, XANIM_NODE_ADDITIVE);
         XAnim_SetBlendNode(s, 2, "inner", 3, 1, XANIM_NODE_ADDITIVE);
       },
       ERR_LITERAL "Do not nest additives"},
      {"additive under the root",
       [](XAnimSet* s) {
         // A single additive node directly below the root is allowed, and the sync check has
         // nothing to object to either.
         XAnim_SetPrimitive(s, 2, "run");
         XAnim_SetBlendNode(s, 1, "add", 2, 1, XANIM_NODE_ADDITIVE);
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_ValidateSyncFlags(s, 0, "tree");
       },
       ""},
      {"both sync kinds",
       [](XAnimSet* s) {
         XAnim_SetPrimitive(s, 2, "loop");
         XAnim_SetBlendNode(s, 1, "n", 2, 1, XANIM_NODE_LOOPSYNC | XANIM_NODE_NONLOOPSYNC);
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_ValidateSyncFlags(s, 0, "tree");
       },
       ERR_LITERAL "animation cannot be sync looping and sync nonlooping"},
      {"looping sync over a non-looping animation",
       [](XAnimSet* s) {
         XAnim_SetPrimitive(s, 2, "run");
         XAnim_SetBlendNode(s, 1, "n", 2, 1, XANIM_NODE_LOOPSYNC);
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_ValidateSyncFlags(s, 0, "tree");
       },
       ERR_LITERAL "animation 'run' cannot be sync looping and nonlooping"},
      {"non-looping sync over a looping animation",
       [](XAnimSet* s) {
         XAnim_SetPrimitive(s, 2, "loop");
         XAnim_SetBlendNode(s, 1, "n", 2, 1, XANIM_NODE_NONLOOPSYNC);
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_ValidateSyncFlags(s, 0, "tree");
       },
       ERR_LITERAL "animation 'loop' cannot be sync nonlooping and looping"},
      {"a second sync below a sync node",
       [](XAnimSet* s) {
         // Entries 2 to 4 stay unused to show that children needn't follow their parent directly.
         // The message names the lower sync node by its index, 5, not as "inner"; the other sync
         // node, entry 1, is its direct parent, hence "1 nodes above".
         XAnim_SetPrimitive(s, 6, "loop");
         XAnim_SetBlendNode(s, 5, "inner", 6, 1, XANIM_NODE_NONLOOPSYNC);
         XAnim_SetBlendNode(s, 1, "outer", 5, 1, XANIM_NODE_LOOPSYNC);
         XAnim_SetBlendNode(s, 0, "root", 1, 1, 0);
         XAnim_ValidateSyncFlags(s, 0, "tree");
       },
       ERR_LITERAL "animation sync given twice, 1 nodes above '5'"},
  };
  for (const Case& c : cases) {
    // A fresh set for each case keeps entries and flags of an earlier, refused build from reaching
    // the next one.
    XAnimSet* set = NewSet(8);
    EXPECT_EQ(Drop([&] { c.build(set); }), c.error) << c.what;
  }
}

TEST_F(XAnimTreeTest, TheSyncCheckMarksTheTopmostSyncNodeAndItsSubtree) {
  XAnimSet* set = NewSet(6);
  XAnim_SetPrimitive(set, 4, "loop");
  XAnim_SetPrimitive(set, 5, "idle");
  XAnim_SetBlendNode(set, 3, "inner", 4, 2, 0);
  XAnim_SetBlendNode(set, 2, "sync", 3, 1, XANIM_NODE_LOOPSYNC);
  XAnim_SetBlendNode(set, 1, "plain", 2, 1, 0);
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  // The check also writes to the set: the flags compared below are not those the nodes were built
  // with.
  ASSERT_EQ(Drop([&] { XAnim_ValidateSyncFlags(set, 0, "tree"); }), "");
  // Entry 2 asked for looping sync and gains the root mark as the topmost such node. Entry 3 was
  // built with flags 0 and takes over the looping sync without the mark, while entry 1, above the
  // sync node, stays at 0.
  EXPECT_EQ(set->entries[2].parts.node.flags, XANIM_NODE_LOOPSYNC | XANIM_NODE_SYNC_ROOT);
  EXPECT_EQ(set->entries[3].parts.node.flags, XANIM_NODE_LOOPSYNC);
  EXPECT_EQ(set->entries[1].parts.node.flags, 0);
  EXPECT_EQ(set->entries[4].parent, 3);
  // A blend node goes by its index as text, so the name "inner" given at build time doesn't come
  // back, and its primitive name is empty.
  EXPECT_STREQ(XAnim_GetName(set, 3), "3");
  EXPECT_STREQ(XAnim_GetPrimitiveName(set, 3), "");
  EXPECT_STREQ(XAnim_GetName(set, 4), "loop");
  // Looping is answered for blend nodes too: entry 2 carries the looping sync, whereas entry 1
  // does not count as looped although both animations below it loop.
  EXPECT_TRUE(XAnim_IsLooped(set, 2));
  EXPECT_FALSE(XAnim_IsLooped(set, 1));
}

TEST_F(XAnimTreeTest, FixedTreesAndLengths) {
  XAnimTree* single = XAnim_CreateSingleAnimTree("run");
  XAnimTree* twin = XAnim_CreateDoubleAnimTree("loop", "idle");
  EXPECT_FALSE(XAnimTree_IsDouble(single));
  EXPECT_TRUE(XAnimTree_IsDouble(twin));
  EXPECT_STREQ(XAnimTree_GetFirstAnimName(single), "run");
  EXPECT_STREQ(XAnimTree_GetSecondAnimName(twin), "idle");
  // The length counts frames, not the gaps between them: 31 / 30 s is 1033.3 ms, cut to 1033,
  // where 30 gaps would give 1000.
  EXPECT_EQ(XAnim_GetLengthMsec(single->anims, 1), 1033);  // 31 frames at 30 per second
  EXPECT_FLOAT_EQ(XAnim_GetLengthSeconds(single->anims, 1), 31.0f / 30.0f);
  // Pins the layout of the tree: its pointer to the set has to stay the first pointer in it.
  EXPECT_EQ(Com_GetFirstPointer(twin), twin->anims);
  XAnimTree_FreeSingle(single);
  XAnimTree_FreeDouble(twin);
}

TEST_F(XAnimTreeTest, InfosKeepSiblingOrderAndFindTheNewestRestart) {
  XAnimSet* set = NewSet(8);
  XAnim_SetBlendNode(set, 0, "root", 1, 7, 0);
  for (int32_t i = 1; i < 8; ++i) XAnim_SetPrimitive(set, i, "loop");
  XAnimTree& tree = *NewTree(set);
  DObj* obj = Create(1, {{"body", ""}}, &tree);
  // Created out of index order on purpose, so that the sorted list below can't result from the
  // order of insertion.
  for (uint16_t a : {7, 3, 5}) XAnimInfo_CreateForAnim(obj, a, false);
  std::vector<int> order;
  // Index 0 stands for no info, so it ends the sibling list.
  for (uint16_t c = XAnimInfo_Get(tree.rootInfo)->firstChild; c; c = XAnimInfo_Get(c)->next)
    order.push_back(XAnimInfo_Get(c)->animIndex);
  EXPECT_EQ(order, (std::vector<int>{3, 5, 7}));
  // Looked up before the restart, since afterwards the same search returns the new info instead.
  const uint16_t old5 = XAnimInfo_Find(&tree, 5, tree.rootInfo);
  // Creating an info for an animation that already has one adds a second and places it just before
  // the old one, which is why a search along the siblings meets the newest first.
  const uint16_t copy = XAnimInfo_CreateForAnim(obj, 5, false);
  EXPECT_EQ(XAnimInfo_Get(copy)->next, old5);
  EXPECT_EQ(XAnimInfo_Find(&tree, 5, tree.rootInfo), copy);
  // Not playing: 0 and nothing changes.
  XAnimTree_SetAnimTime(&tree, 6, 0.5f);
  EXPECT_EQ(XAnimTree_GetAnimTime(&tree, 6), 0.0f);
  XAnimTree_SetAnimTime(&tree, 3, 0.25f);
  EXPECT_EQ(XAnimTree_GetAnimTime(&tree, 3), 0.25f);
  const int32_t used = XAnimInfo_CountInUse();
  // The root, animations 3, 5 and 7, and the second info for 5. Setting the time of animation 6
  // above added none.
  EXPECT_EQ(used, 5);
  XAnimTree_Clear(&tree);
  EXPECT_EQ(XAnimInfo_CountInUse(), 0);
}

TEST_F(XAnimTreeTest, BoneMapsPointAtTheFirstBoneOfANameAndAreShared) {
  XAnimTree* tree = TreeOf({"loop"});
  DObj* a = Create(1, {{"body", ""}, {"other", ""}}, tree);
  XAnimInfo* info = Play(a, 1, 0, 1);
  const uint8_t* map = Anim_RecordBytes(info->boneMap);
  // The two clip bones are counted in byte 32, and their indices in the object's skeleton follow
  // from byte 33 in track order.
  EXPECT_EQ(map[32], 2);
  EXPECT_EQ(map[33 + 0], 1);  // j_spine: the body's
  EXPECT_EQ(map[33 + 1], 8);  // tag_weapon: the body's, not the other model's root
  XAnimTree* tree2 = TreeOf({"loop"});
  DObj* b = Create(2, {{"body", ""}, {"other", ""}}, tree2);
  XAnimInfo* info2 = Play(b, 1, 0, 1);
  // Separate objects and trees with the same models and animation get the same map record, not an
  // equal copy.
  EXPECT_EQ(info2->boneMap, info->boneMap);
}

TEST_F(XAnimTreeTest, ThePoolEndsInAFatalErrorWhenFull) {
  XAnimSet* set = NewSet(2);
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  XAnim_SetPrimitive(set, 1, "loop");
  XAnimTree tree{set, 0};
  // Fills the pool to its last place: these 4095 allocations must succeed and the next one must
  // fail.
  for (int32_t i = 0; i < 4095; ++i) XAnimInfo_Alloc(&tree, 0, 1, 0, true);
  EXPECT_EQ(QzTest_FatalMessage([&] { XAnimInfo_Alloc(&tree, 0, 1, 0, true); }),
            "exceeded maximum number of anim info");
  // The infos taken above are not freed one by one, so the pool is set up anew to leave room for
  // whatever runs after this test.
  XAnimInfo_ReleaseEndName();
  XAnimInfo_InitPool();
}

TEST_F(XAnimTreeTest, ATreeArchivedAndLoadedIntoAnotherSkeletonHasTheSameShape) {
  XAnimSet* set = NewSet(4);
  XAnim_SetPrimitive(set, 2, "loop");
  XAnim_SetPrimitive(set, 3, "idle");
  XAnim_SetBlendNode(set, 1, "node", 2, 2, 0);
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  XAnimTree& from = *NewTree(set);
  DObj* a = Create(1, {{"body", ""}}, &from);
  XAnimInfo* loop = Play(a, 2, 0.25f, 0.5f);
  loop->state.rate = 2.0f;
  XAnimInfo* idle = Play(a, 3, 0.75f, 0.5f);
  idle->notifyName = ScrStr_FromText("step", 0);
  idle->nextNote = 3;
  std::vector<uint8_t> buffer(4096);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
  DObj_SaveAnimTreeInfos(a, &out);
  // Comes after the last write and before out.size is read, as that size tells the reader how much
  // data there is.
  MemFile_StartSegment(&out, -1);
  ASSERT_FALSE(out.error);

  XAnimTree& to = *NewTree(set);
  DObj* b = Create(2, {{"other", ""}}, &to);
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  DObj_LoadAnimTreeInfos(b, &in);
  std::vector<int> shape;
  std::function<void(uint16_t, int)> walk = [&](uint16_t i, int depth) {
    // Packs depth and animation index into one number, which works while indices stay below 10:
    // animation 3 at depth 2 gives 23.
    shape.push_back(depth * 10 + XAnimInfo_Get(i)->animIndex);
    for (uint16_t c = XAnimInfo_Get(i)->firstChild; c; c = XAnimInfo_Get(c)->next) walk(c, depth + 1);
  };
  walk(to.rootInfo, 0);
  EXPECT_EQ(shape, (std::vector<int>{0, 11, 22, 23}));
  const XAnimInfo* loaded = XAnimInfo_Get(XAnimInfo_Find(&to, 3, to.rootInfo));
  // Compares the whole state byte by byte, so a field left out of the archive would show up here.
  EXPECT_EQ(std::memcmp(&loaded->state, &idle->state, sizeof loaded->state), 0);
  EXPECT_STREQ(ScrStr_ToText(loaded->notifyName), "step");
  EXPECT_EQ(loaded->nextNote, 3);
  EXPECT_EQ(XAnimTree_GetAnimRate(&to, 2), 2.0f);
  // Fresh bone maps for the other skeleton: its j_spine is bone 1, its tag_weapon bone 0.
  const uint8_t* map = Anim_RecordBytes(loaded->boneMap);
  EXPECT_EQ(map[33], 1);
  EXPECT_EQ(map[34], 0);
}

TEST_F(XAnimTreeTest, ACopiedTreeSharesBoneMapsAndKeepsStates) {
  XAnimSet* set = NewSet(4);
  XAnim_SetPrimitive(set, 2, "loop");
  XAnim_SetPrimitive(set, 3, "idle");
  XAnim_SetBlendNode(set, 1, "node", 2, 2, 0);
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  XAnimTree& from = *NewTree(set);
  DObj* a = Create(1, {{"body", ""}}, &from);
  Play(a, 2, 0.25f, 0.5f)->notifyName = ScrStr_FromText("copy_note", 0);
  Play(a, 3, 0.75f, 0.5f);
  XAnimTree& to = *NewTree(set);
  XAnimInfo_CreateForAnim(Create(2, {{"body", ""}}, &to), 3, false);  // replaced by the copy
  XAnimTree_CopyInfosTo(&from, &to);
  // Four infos per tree: root, node and two animations. The info made beforehand in the target has
  // to be released by the copy, or the count would be higher.
  EXPECT_EQ(XAnimInfo_CountInUse(), 8);
  const XAnimInfo* src = XAnimInfo_Get(XAnimInfo_Find(&from, 2, from.rootInfo));
  const XAnimInfo* dst = XAnimInfo_Get(XAnimInfo_Find(&to, 2, to.rootInfo));
  ASSERT_NE(src, dst);
  EXPECT_EQ(dst->boneMap, src->boneMap);
  // loop and idle name the same bones: all four primitives share one map.
  EXPECT_EQ(Anim_RecordReferences(src->boneMap), 4u);
  EXPECT_EQ(dst->notifyName, src->notifyName);
  EXPECT_EQ(std::memcmp(&dst->state, &src->state, sizeof dst->state), 0);
  EXPECT_EQ(XAnimTree_GetAnimTime(&to, 3), 0.75f);
  XAnimTree_Clear(&from);
  // Clearing the source gives up its two references and leaves those of the copy, so the map
  // outlives the tree it was first made for. From here on src must not be used.
  EXPECT_EQ(Anim_RecordReferences(dst->boneMap), 2u);
  EXPECT_STREQ(ScrStr_ToText(dst->notifyName), "copy_note");
}

}  // namespace

TEST_F(XAnimTreeTest, ASavedTreeWhoseNotifyChildIsOutsideTheSetIsRefused) {
  XAnimTree& tree = *TreeOf({"loop"});
  DObj* obj = Create(1, {{"body", ""}}, &tree);
  std::vector<uint8_t> buffer(256);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
  // One record: anim 1, nextNote -1, notify child 9 (the set has 2 entries), kind 0, no name.
  const uint16_t head[4] = {1, 0xFFFF, 9, 0};
  // Header, name and state have to be written in the order the loader reads them.
  MemFile_WriteData(&out, sizeof head, head);
  MemFile_WriteString(&out, nullptr);
  XAnimState state{};
  MemFile_WriteData(&out, sizeof state, &state);
  // Put where the next record's animation index would be, this value ends the list; in the header
  // above, the same bits are merely a nextNote of -1.
  const uint16_t end = 0xFFFF;
  MemFile_WriteData(&out, 2, &end);
  MemFile_StartSegment(&out, -1);
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  // With two entries the valid indices are 0 and 1, so loading must stop with an error that names
  // the 9.
  EXPECT_EQ(Drop([&] { DObj_LoadAnimTreeInfos(obj, &in); }), ERR_LITERAL "bad notify anim index 9 in a saved anim tree");
}
