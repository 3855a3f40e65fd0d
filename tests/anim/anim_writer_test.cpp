// The writer's animation builder: movement delta tracks land in the delta parts as laid out
// (counts, ranges, key pointers, 8- or 16-bit frame indices), and bad track descriptions are
// refused with a reason.
#include "anim_fixture.h"

using namespace animtest;

namespace {

// Fields are copied out with memcpy, so any type can be read at any byte offset, pointers
// included, with no alignment or aliasing demands on the raw part data.
template <class T>
T At(const uint8_t* p, size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// An even frame count keeps the middle key exact: 30 gives 15 and 300 gives 150. The three tracks
// differ in kind: keyed translation, a yaw with one value and no frames, and a keyed full
// rotation.
FFWAnimDescription Moving(const char* name, uint16_t frames) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = frames;
  a.flags = XANIM_FLAG_DELTA_ROTATION;
  a.hasDelta = true;
  a.deltaTranslation = true;
  a.deltaTrans.frames = {0, static_cast<uint16_t>(frames / 2), frames};
  a.deltaTrans.translations = {{0, 0, 0}, {51, 0, 0}, {102, 0, 0}};
  a.deltaTrans.smallKeys = true;
  a.deltaYaw = true;
  a.deltaYawTrack.rotations = {{0, 0, 100, 32000}};
  a.deltaFull = true;
  a.deltaFullTrack.frames = {0, frames};
  a.deltaFullTrack.rotations = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  return a;
}

class AnimWriterTest : public AnimFixture {};

TEST_F(AnimWriterTest, DeltaTracksLoadAsLaidOut) {
  // The two lengths lie on either side of 256 frames, so one animation takes the 8-bit frame
  // indices and the other the 16-bit ones.
  LoadAssets({}, {Moving("short", 30), Moving("long", 300)});
  for (const char* name : {"short", "long"}) {
    SCOPED_TRACE(name);
    const XAnim* anim = FindAnim(name);
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->deltaPart, nullptr);
    const bool wide = anim->numframes >= 256;
    const uint8_t* trans = anim->deltaPart->trans;
    ASSERT_NE(trans, nullptr);
    // The stored count is one less than the number of keys, so three keys read as 2. The fixed yaw
    // below stores 0 and holds its value inline instead of a pointer.
    EXPECT_EQ(At<uint16_t>(trans, 0), 2);
    EXPECT_EQ(trans[2], 1);                           // 8-bit keys
    EXPECT_EQ(At<float>(trans, 8), 0.0f);             // min x
    // One key step is the range divided by 255, here 0.4. The middle value 51 is 127.5 steps and
    // is stored as 128.
    EXPECT_FLOAT_EQ(At<float>(trans, 20), 102.0f / 255.0f);  // size x
    // The key pointer takes the 8 bytes at 32, so the frame indices begin at 40.
    const uint8_t* keys = At<const uint8_t*>(trans, 32);
    EXPECT_EQ(std::vector<uint8_t>(keys, keys + 9), (std::vector<uint8_t>{0, 0, 0, 128, 0, 0, 255, 0, 0}));
    const uint32_t middle = wide ? At<uint16_t>(trans, 40 + 2) : trans[40 + 1];
    EXPECT_EQ(middle, anim->numframes / 2u);
    const uint8_t* yaw = anim->deltaPart->quat2;
    EXPECT_EQ(At<uint16_t>(yaw, 0), 0);
    EXPECT_EQ(At<int16_t>(yaw, 8), 100);
    EXPECT_EQ(At<int16_t>(yaw, 10), 32000);
    const uint8_t* full = anim->deltaPart->quat;
    EXPECT_EQ(At<uint16_t>(full, 0), 1);
    // The full rotation has no range block: its pointer is at 8 and its indices start at 16.
    // Element 7 is the last component of the second key.
    const auto* fullKeys = At<const int16_t*>(full, 8);
    EXPECT_EQ(fullKeys[7], 8);
    const uint32_t last = wide ? At<uint16_t>(full, 16 + 2) : full[16 + 1];
    EXPECT_EQ(last, anim->numframes);
  }
}

TEST_F(AnimWriterTest, BadTracksAreRefused) {
  struct Case {
    const char* what;
    std::function<void(FFWAnimDescription*)> spoil;
    const char* reason;
  } cases[] = {
      {"frames not ending at the frame count", [](FFWAnimDescription* a) { a->bones[0].rotationFrames = {0, 20}; },
       "keyed frames must run from 0 to the frame count"},
      {"frames going back", [](FFWAnimDescription* a) { a->bones[0].rotationFrames = {0, 20, 10, 30};
                                                        // Four rotations match the four frames, so the order
                                                        // is the only thing left to refuse.
                                                        a->bones[0].rotations.resize(4); },
       "keyed frames must increase"},
      {"a fixed rotation with two values", [](FFWAnimDescription* a) { a->bones[1].rotations.resize(2); },
       "a fixed rotation holds one value"},
  };
  for (const Case& c : cases) {
    // Each round starts from a new valid description, so one case's damage can't reach the next.
    FFWAnimDescription a;
    a.name = "bad";
    a.frameCount = 30;
    FFWAnimBoneTrack keyed;
    keyed.bone = "j_spine";
    keyed.rotation = FFW_ROT_FULL_KEYED;
    keyed.rotationFrames = {0, 30};
    keyed.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    FFWAnimBoneTrack fixed;
    fixed.bone = "j_neck";
    fixed.rotation = FFW_ROT_YAW_FIXED;
    fixed.rotations = {{0, 0, 0, 1}};
    // The cases spoil bones by index, so the keyed track must stay at 0 and the fixed one at 1,
    // and both must be in place before the call to spoil.
    a.bones = {keyed, fixed};
    c.spoil(&a);
    FFWNode header;
    std::string error;
    EXPECT_FALSE(FFW_BuildXAnim(a, &header, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
