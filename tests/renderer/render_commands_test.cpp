// Render command lists written by a small writer, executed kind by kind against the recording
// device; truncated and oversized records end the list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_render_commands.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_state_cache.h"

namespace {

using Calls = std::vector<std::string>;

// Appends records: the header's kind and size are filled in.
class CommandWriter {
 public:
  // The header's size covers the record plus its trailing bytes, because that size is what leads a
  // reader to the next record. It is cast to 16 bits, so a record with its trailing data must stay
  // below 65536 bytes. The record is taken by value, which lets the head be overwritten without
  // touching the caller's copy.
  template <typename T>
  void Add(uint16_t kind, T record, const void* trailing = nullptr, size_t trailingBytes = 0) {
    record.head = {kind, static_cast<uint16_t>(sizeof record + trailingBytes)};
    // An offset and not a pointer, since the resize may move the storage.
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof record + trailingBytes);
    std::memcpy(bytes_.data() + at, &record, sizeof record);
    if (trailingBytes) std::memcpy(bytes_.data() + at + sizeof record, trailing, trailingBytes);
  }
  // Appends a header whose size need not be true. The stated size is written as given, but the
  // buffer grows by at least a whole header so that the copy fits: size 2 still appends a full
  // header, while size 12 appends the header and zeros up to 12 bytes.
  void Header(uint16_t kind, uint16_t size) {
    const RenderCommandHeader h{kind, size};
    const size_t at = bytes_.size();
    bytes_.resize(at + (size < sizeof h ? sizeof h : size));
    std::memcpy(bytes_.data() + at, &h, sizeof h);
  }
  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  // Public so that a test can append bytes that form no whole record.
  std::vector<uint8_t> bytes_;
};

// A material with a single one-pass technique, in slot 2 of its set; the other slots stay null.
// The structures point at members of the same object, so it must not be copied or moved while in
// use: a copy would still point into the first one. The fixture therefore keeps it on the heap.
struct FlatMaterial {
  explicit FlatMaterial(FakeRenderDevice& fake) {
    technique.passCount = 1;
    technique.passes[0].vertexDecl = &decl;
    technique.passes[0].vertexShader = &vs;
    decl.layouts[0] = &fake.NewObject("layout")->base;
    set.techniques[2] = &technique;
    material.techniqueSet = &set;
  }
  MaterialTechnique technique{};
  TechniqueSet set{};
  VertexDecl decl{};
  VertexShader vs{};
  Material material{};
};

// Runs command lists against global renderer state: the immediate batch, the two dynamic rings,
// the 2D screen and the command frame. SetUp points these at objects the fixture owns, and
// TearDown empties the batch, rings and state cache so that the next test does not start with
// pointers to buffers that are gone.
class RenderCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    R_SetUpImmediateDrawContext();
    vertices_ = fake_.NewObject("vertex ring", 1 << 16);
    vertices_->memory.resize(1 << 16);
    // 1 << 14 bytes hold 1 << 13 two-byte indices, the figure the index ring is given below.
    indices_ = fake_.NewObject("index ring", 1 << 14);
    indices_->memory.resize(1 << 14);
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
    *R_GetDynamicIndexRing() = {&indices_->base, 0, 1 << 13};
    *R_Get2DScreen() = {640, 480, 1.0f};
    m_ = std::make_unique<FlatMaterial>(fake_);
    *R_GetRenderCommandFrame() = RenderCommandFrame{};
    // The origin is not zero, so an offset that a command fails to add shows up in the expected
    // coordinates.
    R_GetRenderCommandFrame()->screenRect[0] = 10;
    R_GetRenderCommandFrame()->screenRect[1] = 20;
    R_GetRenderCommandFrame()->screenRect[2] = 600;
    R_GetRenderCommandFrame()->screenRect[3] = 400;
    R_GetRenderCommandFrame()->capturedFrameMaterial = &m_->material;
    R_GetRenderCommandFrame()->solidMaterial = &m_->material;
    R_GetRenderCommandFrame()->tintedMaterial = &m_->material;
    fake_.calls.clear();
  }
  void TearDown() override {
    RB_BeginImmediateBatch(nullptr, 0);
    *R_GetImmediateBatch() = ImmediateBatch{};
    *R_GetDynamicVertexRing() = {};
    *R_GetDynamicIndexRing() = {};
    // The cache remembers bound objects by address. A later fake object at a reused address could
    // otherwise pass for one that is already bound.
    std::memset(R_GetImmediateDrawContext().state, 0, sizeof(DeviceStateCache));
  }
  // Reads the ring from its start, so it sees flushed vertices only; those still waiting are in
  // the immediate batch.
  const Vertex2D* Written() const { return reinterpret_cast<const Vertex2D*>(vertices_->memory.data()); }
  Calls Draws() const { return fake_.CallsStartingWith("drawIndexed"); }
  // s0 and t0 stay 0, so the picture spans the whole texture. Its centre is at (x + 10, 15), the
  // point the rotation test turns it about.
  RcPicture Picture(float x, float angle = 0) const {
    RcPicture p{};
    p.material = &m_->material;
    p.x = x;
    p.y = 10;
    p.w = 20;
    p.h = 10;
    p.s1 = p.t1 = 1;
    p.colour = 0xFFFFFFFFu;
    p.angle = angle;
    return p;
  }

  FakeRenderDevice fake_;
  FakeRenderDevice::Object* vertices_;
  FakeRenderDevice::Object* indices_;
  std::unique_ptr<FlatMaterial> m_;
};

// One list with kinds 0 to 15, 18 to 21, 23 and 24. Later checks depend on earlier records: the
// fade needs the capture of slot 3 made by kind 2, and the final viewport width comes from the
// kind 5 rectangle.
TEST_F(RenderCommands, EveryKindRunsInOrder) {
  RenderTarget* saved = R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN);
  RenderTarget* frameBuffer = R_GetRenderTarget(R_RENDERTARGET_FRAME_BUFFER);
  // The render targets are global and are about to point at images local to this test, so their
  // old contents are copied here and put back at the end.
  const RenderTarget keptSaved = *saved, keptFrame = *frameBuffer;
  RenderImage savedImage{}, frameImage{};
  savedImage.texture = &fake_.NewObject("saved texture")->base;
  frameImage.texture = &fake_.NewObject("frame texture")->base;
  saved->image = &savedImage;
  frameBuffer->image = &frameImage;
  frameBuffer->format = 28;

  CommandWriter w;
  w.Header(0, 4);
  w.Header(1, 4);
  w.Add(2, RcSlot{{}, 3});
  w.Add(2, RcSlot{{}, 3});  // the same frame and slot: once
  w.Add(3, RcSlotSync{{}, {}, 3});
  w.Add(4, RcClear{{}, 5, 2, {}, 0.5f, {0, 0, 0, 1}});
  w.Add(5, RcRect{{}, 0, 0, 320, 240});
  w.Add(6, RcRect{{}, -100, 5, 50, 10});  // entirely left of the screen rectangle
  w.Add(7, RcRect{});
  w.Add(8, Picture(0));
  w.Add(9, Picture(30));
  w.Add(10, Picture(60));
  RcRotatedTexture rt{};
  rt.material = &m_->material;
  rt.w = rt.h = 10;
  rt.SW = rt.TH = 0.5f;
  w.Add(11, rt);
  w.Header(12, 4);
  RcCorners corners{};
  corners.material = &m_->material;
  w.Add(13, corners);
  RcExplicitQuad quad{};
  quad.material = &m_->material;
  w.Add(14, quad);
  RcFullScreen full{};
  full.material = &m_->material;
  w.Add(15, full);
  RcFade fade{};
  fade.duration = 10;
  fade.w = fade.h = 1;
  fade.slot = 3;
  w.Add(18, fade);
  RcFilter filter{};
  filter.alpha = 0.5f;
  filter.grey = 1.0f;
  filter.w = filter.h = 1;
  w.Add(19, filter);
  const Point2D points[2] = {{{1, 2, 0}, 7}, {{3, 4, 0}, 7}};
  // The points lie inside the record, directly after its fixed part, and count towards the
  // header's size.
  w.Add(20, RcPoints{{}, 2, 4, 2}, points, sizeof points);
  const LineSegment line{{0, 0, 0}, 1, {10, 0, 0}, 1};
  w.Add(21, RcLines{{}, 1, 1, 2}, &line, sizeof line);
  w.Header(23, 4);
  w.Add(24, RcTransforms{{}, 2});
  // Records name only a slot; the frame number is read during execution. The first capture stores
  // 7 for slot 3, and the second finds 7 there and does not resolve again.
  R_GetRenderCommandFrame()->currentFrame = 7;
  ASSERT_TRUE(R_ExecuteRenderCommands(w.data(), w.size()));

  EXPECT_EQ(fake_.CallsStartingWith("resolve"), Calls{"resolve frame texture to saved texture format 28"});
  EXPECT_EQ(R_GetRenderCommandFrame()->slotFrames[3], 7);
  EXPECT_EQ(fake_.CallsStartingWith("clear").size(), 0u) << "nothing bound to clear in the fake";
  EXPECT_EQ(fake_.CallsStartingWith("getRenderTargets").size(), 1u);
  const Calls scissors = fake_.CallsStartingWith("setScissorRect");
  ASSERT_GE(scissors.size(), 2u);
  // The rectangle is moved by the screen origin (10, 20): x runs from -90 to -40 and is clamped to
  // 10 at both ends, y runs from 25 to 35.
  EXPECT_EQ(scissors[0], "setScissorRect 10 25 10 35") << "width 0 at the screen's left edge";
  EXPECT_EQ(scissors[1], "setScissorRect 0 0 8192 8192");
  EXPECT_EQ(R_GetImmediateDrawContext().source->viewport.width, 320);

  // The fade of slot 3 just captured: elapsed 0 gives alpha 0.99 (byte 252).
  bool sawFade = false, sawFilter = false;
  // A vertex takes 32 bytes. The end of a list does not flush the batch, so these colours are
  // found only because commands after the fade and the filter flushed them.
  for (uint32_t i = 0; i < R_GetDynamicVertexRing()->used / 32; ++i) {
    sawFade |= Written()[i].colour == (252u << 24 | 0xFFFFFFu);
    // Alpha 0.5 gives 127.5, which becomes 128, while the fade's 0.99 gives 252.45 and becomes
    // 252: the conversion rounds to nearest.
    sawFilter |= Written()[i].colour == (128u << 24 | 0xFFFFFFu);
  }
  EXPECT_TRUE(sawFade);
  EXPECT_TRUE(sawFilter);
  *saved = keptSaved;
  *frameBuffer = keptFrame;
}

TEST_F(RenderCommands, RotatedPicturesAndTheirBatch) {
  CommandWriter w;
  for (int i = 0; i < 3; ++i) w.Add(10, Picture(100.0f * i, 90.0f));
  ASSERT_TRUE(R_ExecuteRenderCommands(w.data(), w.size()));
  // Twelve indices are two pictures of six each. The third is still in the batch, which is why the
  // corners below are read from there.
  EXPECT_EQ(Draws(), Calls{"drawIndexed 12 0 0"}) << "flushed once, before the third";
  // A quarter turn about the centre (10, 15) of a 20 x 10 picture.
  const Vertex2D* v = reinterpret_cast<const Vertex2D*>(R_GetImmediateBatch()->vertices[0]);
  // The third picture's centre is (210, 15). A quarter turn takes an offset (x, y) to (-y, x), so
  // the first corner at (-10, -5) goes to (5, -10), giving (215, 5), and the opposite corner goes
  // to (205, 25).
  EXPECT_NEAR(v[0].xyzw[0], 200 + 10 + 5, 1e-4);
  EXPECT_NEAR(v[0].xyzw[1], 15 - 10, 1e-4);
  EXPECT_NEAR(v[2].xyzw[0], 200 + 10 - 5, 1e-4);
  EXPECT_NEAR(v[2].xyzw[1], 15 + 10, 1e-4);
}

TEST_F(RenderCommands, FadesEndAtTheirDuration) {
  // The capture frame is set directly: 15 - 5 = 10 frames have passed, exactly the duration, so
  // the end is exclusive.
  R_GetRenderCommandFrame()->slotFrames[1] = 5;
  R_GetRenderCommandFrame()->currentFrame = 15;
  CommandWriter w;
  RcFade fade{};
  fade.duration = 10;
  fade.w = fade.h = 1;
  fade.slot = 1;
  w.Add(18, fade);
  ASSERT_TRUE(R_ExecuteRenderCommands(w.data(), w.size()));
  EXPECT_EQ(R_GetImmediateBatch()->vertexCount, 0u) << "elapsed equal to the duration draws nothing";
}

// A malformed record makes execution return false, whereas a bad string inside a well-formed text
// record only loses that text.
TEST_F(RenderCommands, BadRecordsEndTheList) {
  struct Case {
    const char* what;
    std::function<void(CommandWriter&)> write;
  };
  const std::vector<Case> cases = {
      {"a kind above 24", [](CommandWriter& w) { w.Header(25, 4); }},
      {"a size below the header", [](CommandWriter& w) { w.Header(0, 2); }},
      {"a record shorter than its kind", [](CommandWriter& w) { w.Header(8, 12); }},
      {"a record past the used size",
       [](CommandWriter& w) {
         w.Header(0, 4);
         // The two added bytes are zero and shift the record that follows. The reader then sees
         // kind 0 with size 24, the next record's kind, which is more than remains as long as
         // RcTransforms is shorter than 22 bytes.
         w.bytes_.resize(w.bytes_.size() + 2);  // a cut header
       }},
  };
  for (const Case& c : cases) {
    CommandWriter w;
    w.Header(7, 4);
    c.write(w);
    w.Header(24, sizeof(RcTransforms));
    EXPECT_FALSE(R_ExecuteRenderCommands(w.data(), w.size())) << c.what;
  }
  // The size says more than the buffer holds.
  CommandWriter w;
  w.Add(5, RcRect{{}, 0, 0, 1, 1});
  // One byte less than was written, so the record's own size runs past the end of the list.
  EXPECT_FALSE(R_ExecuteRenderCommands(w.data(), w.size() - 1));
  // A text whose string is not terminated inside its record draws nothing.
  CommandWriter t;
  // The record ends right after the c, with no terminating zero within its size.
  RcText text{};
  const char bytes[3] = {'a', 'b', 'c'};
  t.Add(16, text, bytes, sizeof bytes);
  EXPECT_TRUE(R_ExecuteRenderCommands(t.data(), t.size()));
  EXPECT_EQ(R_GetImmediateBatch()->vertexCount, 0u);
}

TEST_F(RenderCommands, TransformModes) {
  CodeConstantSource* source = R_GetImmediateDrawContext().source;
  CommandWriter w;
  w.Add(8, Picture(0));
  w.Add(24, RcTransforms{{}, 2});
  ASSERT_TRUE(R_ExecuteRenderCommands(w.data(), w.size()));
  EXPECT_EQ(R_GetImmediateBatch()->vertexCount, 4u) << "mode 2 changes nothing, not even the batch";
  // The batch outlives the list, so the picture from the first list is still pending here. Mode 0
  // has to empty it before switching to the 2D viewport.
  CommandWriter w2;
  w2.Add(24, RcTransforms{{}, 0});
  ASSERT_TRUE(R_ExecuteRenderCommands(w2.data(), w2.size()));
  EXPECT_EQ(R_GetImmediateBatch()->vertexCount, 0u);
  EXPECT_EQ(source->viewportMode, CODE_VIEWPORT_2D);
}

// The saved-screen commands wrap their work in the driver's multi-GPU calls only on the NVIDIA
// path: r_nvidiaGPU alone is not enough when no NVIDIA GPU is counted or an AMD one renders.
class RenderCommandsMultiGpu : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvars();
    fake_.Install();
    R_SetUpImmediateDrawContext();
    saved_ = R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN);
    frame_ = R_GetRenderTarget(R_RENDERTARGET_FRAME_BUFFER);
    // Copied before the images are replaced, since TearDown writes these copies back over the
    // global targets.
    keptSaved_ = *saved_;
    keptFrame_ = *frame_;
    savedImage_.texture = &fake_.NewObject("saved texture")->base;
    frameImage_.texture = &fake_.NewObject("frame texture")->base;
    saved_->image = &savedImage_;
    frame_->image = &frameImage_;
    *R_GetRenderCommandFrame() = RenderCommandFrame{};
  }
  void TearDown() override {
    Dvar_SetBoolWithSource(r_multiGPU, false, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolWithSource(r_nvidiaGPU, false, DVAR_SOURCE_INTERNAL);
    Dvar_SetIntWithSource(r_nvidiaGPUCount, 0, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolWithSource(r_amdGPU, false, DVAR_SOURCE_INTERNAL);
    *saved_ = keptSaved_;
    *frame_ = keptFrame_;
    *R_GetRenderCommandFrame() = RenderCommandFrame{};
    std::memset(R_GetImmediateDrawContext().state, 0, sizeof(DeviceStateCache));
    DvarFixture::TearDown();
  }

  FakeRenderDevice fake_;
  RenderTarget* saved_;
  RenderTarget* frame_;
  RenderTarget keptSaved_, keptFrame_;
  RenderImage savedImage_{}, frameImage_{};
};

// The first case meets each condition, and the others each change one of them: the GPU count, the
// AMD setting or the multi-GPU setting.
TEST_F(RenderCommandsMultiGpu, OnlyTheNvidiaPathWrapsTheSavedScreen) {
  struct Case {
    const char* what;
    bool multi, nvidia;
    int32_t count;
    bool amd, wrapped;
  };
  const Case cases[] = {
      {"NVIDIA multi-GPU", true, true, 2, false, true},
      {"no NVIDIA GPU counted", true, true, 0, false, false},
      {"an AMD GPU renders", true, true, 2, true, false},
      {"multi-GPU off", false, true, 2, false, false},
  };
  int32_t frame = 0;
  for (const Case& c : cases) {
    Dvar_SetBoolWithSource(r_multiGPU, c.multi, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolWithSource(r_nvidiaGPU, c.nvidia, DVAR_SOURCE_INTERNAL);
    Dvar_SetIntWithSource(r_nvidiaGPUCount, c.count, DVAR_SOURCE_INTERNAL);
    Dvar_SetBoolWithSource(r_amdGPU, c.amd, DVAR_SOURCE_INTERNAL);
    // A new frame number for each case. With the same one, slot 1 would count as already captured
    // and the resolve expected below would not run.
    R_GetRenderCommandFrame()->currentFrame = ++frame;
    fake_.calls.clear();
    CommandWriter w;
    w.Add(2, RcSlot{{}, 1});
    w.Add(3, RcSlotSync{{}, {}, 2});
    ASSERT_TRUE(R_ExecuteRenderCommands(w.data(), w.size())) << c.what;
    EXPECT_EQ(fake_.CallsStartingWith("resolve").size(), 1u) << c.what << ": the resolve runs either way";
    // On the wrapped path both commands open a section on the saved texture, although only one
    // resolve runs.
    const Calls expected = c.wrapped ? Calls{"beginResourceRendering saved texture 2", "beginResourceRendering saved texture 2"}
                                     : Calls{};
    EXPECT_EQ(fake_.CallsStartingWith("beginResourceRendering"), expected) << c.what;
    // Each section that was begun must also be ended.
    EXPECT_EQ(fake_.CallsStartingWith("endResourceRendering").size(), expected.size()) << c.what;
  }
}

}  // namespace
