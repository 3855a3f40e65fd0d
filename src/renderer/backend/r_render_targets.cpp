// The image name table, the render-target records and the format helpers.
#include "renderer/backend/r_render_targets.h"

#include <cstdlib>
#include <string>

namespace {
// One record per entry of the name table, found by the same index. R_ReleaseRenderTargets releases
// the shader views of some of them but never clears the records, so names and sizes survive a
// reset.
RenderImage s_images[R_RENDER_IMAGE_COUNT];
// Room for index 384, which the shared types give the table; it is never a target.
RenderTarget s_targets[R_RENDER_TARGET_COUNT + 1];

// Names of the image table, built once in table order.
struct ImageNames {
  // The position in this array is the image index that the creation calls pass as a plain number,
  // such as 15 for "$scene". Inserting or moving a name shifts the indices behind it, and those
  // numbers must then change too.
  std::string names[R_RENDER_IMAGE_COUNT];
  ImageNames() {
    const char* const fixed[] = {
        "$shadowmap_large", "$shadowmap_small", "$floatz", "$stencil", "$post_effect_0", "$post_effect_1",
        "$pingpong_0", "$pingpong_1", "$pip_scene", "$pip_scene_floatz", "$pip_scene_pingpong",
        "$pip_scene_final", "$resolved_scene", "$resolved_post_sun", "$scene_pingpong", "$scene",
        "$savedscreen", "$scene_depth", "$scene_stencil", "$pip_depth", "$raw", "$model_lighting",
        "$model_lighting1", "$model_lighting2", "$daltonize"};
    int32_t at = 0;
    for (const char* name : fixed) names[at++] = name;
    // Both ends are included: series("$macroclut", 0, 5) adds six names and fills indices 25 to
    // 30.
    auto series = [&](const char* prefix, int32_t first, int32_t last) {
      for (int32_t i = first; i <= last; ++i) names[at++] = prefix + std::to_string(i);
    };
    auto one = [&](const char* name) { names[at++] = name; };
    series("$macroclut", 0, 5);
    for (const char* name : {"$random_rotations", "$ssao_luminance", "$ssao_luminance_vblur", "$frame_buffer_pingpong",
                             "$smaa_edges", "$smaa_blend", "$hdr_postfx_0", "$hdr_postfx_1", "$hdr_pingpong",
                             "$hdr_postfx_fp32_0", "$hdr_postfx_fp32_1", "$scene_r16g16f", "$scene_r16f_mip1_ping",
                             "$scene_r16f_mip1_pong", "$hdr_scene_mipmap"})
      one(name);
    series("$hdr_scene_mip", 0, 3);
    // The number sits in the middle of these names, so series cannot build them. They take indices
    // 50 to 52.
    for (int32_t i = 1; i <= 3; ++i) names[at++] = "$hdr_scene_mip" + std::to_string(i) + "_temp";
    for (const char* name : {"$scene_glare_mip0", "$scene_glare_mip1_ping", "$scene_glare_mip1_pong",
                             "$hdr_scene_r11g11b10_mipmap"})
      one(name);
    series("$hdr_scene_r11g11b10_mip", 2, 7);
    for (int32_t i = 2; i <= 7; ++i) names[at++] = "$hdr_scene_r11g11b10_mip" + std::to_string(i) + "_temp";
    for (const char* name : {"$depth_blur_0", "$depth_blur_1", "$scene_luminance_64", "$scene_luminance_16",
                             "$scene_luminance_4", "$scene_luminance", "$scene_velocity", "$scene_velocity_pass0_temp",
                             "$scene_velocity_pass0", "$scene_velocity_pass1", "$default_depth",
                             "$dynamic_iris_exposure_0", "$dynamic_iris_exposure_1", "$dynamic_iris_exposure_0_pip",
                             "$dynamic_iris_exposure_1_pip"})
      one(name);
    // The shadow cache names close the table: spot shadows at 84 to 115, sun shadows at 116 to
    // 395. R_CreateRenderTargets walks both ranges in this order with one running index.
    series("$cached_spot_shadow_bsp_only_", 0, 15);
    series("$cached_spot_shadow_", 0, 15);
    series("$cached_sun_shadow_0_bsp_only_", 0, 69);
    series("$cached_sun_shadow_1_bsp_only_", 0, 69);
    series("$cached_sun_shadow_0_", 0, 69);
    series("$cached_sun_shadow_1_", 0, 69);
    // The lists above must add up to exactly 396 names. A table that ends short stops the program
    // here instead of leaving empty names at its end.
    if (at != R_RENDER_IMAGE_COUNT) std::abort();
  }
};
const ImageNames& Names() {
  // Built on the first call and unchanged afterwards, so the character pointers handed out from it
  // stay valid while the program uses the table.
  static const ImageNames names;
  return names;
}
}  // namespace

const char* R_GetRenderImageName(int32_t index) {
  if (index < 0 || index >= R_RENDER_IMAGE_COUNT) return nullptr;
  return Names().names[index].c_str();
}

// Not a pure lookup: every successful call overwrites both categories and the name. Texture, view
// and size are left as they were. An index outside the table gives null and writes nothing.
RenderImage* R_GetRenderImage(int32_t index, uint8_t categoryA, uint8_t categoryB) {
  if (index < 0 || index >= R_RENDER_IMAGE_COUNT) return nullptr;
  RenderImage* image = &s_images[index];
  image->categoryA = categoryA;
  image->categoryB = categoryB;
  image->name = R_GetRenderImageName(index);
  return image;
}

// Accepts 384 as well, for which the table has a spare record. R_RENDER_TARGET_NONE, 385, gives
// null.
RenderTarget* R_GetRenderTarget(int32_t id) {
  if (id < 0 || id > R_RENDER_TARGET_COUNT) return nullptr;
  return &s_targets[id];
}

// Size of a single level, without smaller mips. Formats are grouped by bytes per pixel, or by
// bytes per 4 x 4 block. A format that is not listed gives 0, so callers must be ready for that.
uint32_t R_GetImageByteSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth) {
  const uint32_t pixels = width * height * depth;
  // Partial blocks count as whole ones: 5 x 5 pixels need 2 x 2 blocks, so format 71 takes 32
  // bytes and format 74 takes 64.
  const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4) * depth;
  switch (format) {
    case 2:
      return 16 * pixels;
    case 10: case 11: case 16: case 19: case 20: case 21:
      return 8 * pixels;
    case 26: case 28: case 34: case 40: case 41: case 45:
      return 4 * pixels;
    case 49: case 54: case 55: case 56:
      return 2 * pixels;
    case 61: case 65:
      return pixels;
    case 71: case 80:
      return 8 * blocks;
    case 74: case 77: case 83: case 84: case 95: case 96: case 98: case 99:
      return 16 * blocks;
    default:
      return 0;
  }
}

// Several formats of one family fold into the same result, so the mapping cannot be undone. A
// format without a counterpart comes back unchanged, which makes the second view of a format 26
// target use 26 again.
uint32_t R_GetSrgbFormat(uint32_t format) {
  switch (format) {
    case 27: case 28: case 30: case 31: case 32:
      return 29;
    case 70: case 71:
      return 72;
    case 73: case 74:
      return 75;
    case 76: case 77:
      return 78;
    default:
      return format;
  }
}

// No result is itself a mapped input, so applying this twice does no harm. R_CreateRenderTargets
// uses it on the format read from the back buffer's view.
uint32_t R_GetTypedFormat(uint32_t format) {
  switch (format) {
    case 15: return 16;
    case 27: return 28;
    case 39: return 41;
    case 53: return 56;
    case 70: return 71;
    case 73: return 74;
    case 76: return 77;
    default: return format;
  }
}

// ---- Creation, with a device ----

#include <algorithm>
#include <cstring>

#include "core/dvar.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_device_objects.h"

namespace {
// Owns one reference to each of its objects. Targets that use the depth view take further
// references through ShareDepthView.
struct DepthTexture {
  DeviceObject* texture;
  DeviceObject* depthView;
  DeviceObject* shaderView;
};
// Made on every creation with a device, while s_pipDepth is made with full resources only and its
// shaderView stays unset.
DepthTexture s_sharedDepth;
DepthTexture s_pipDepth;
RenderImage* s_defaultDepthImage;
bool s_spotCacheCreated;
bool s_sunCacheCreated;

constexpr uint32_t kBindShaderResource = 0x8;
constexpr uint32_t kBindDepthStencil = 0x40;

// Shifting a small size down for a mip level can reach 0, for example 4 >> 3. Zero and negative
// sizes both become 1.
uint32_t AtLeastOne(int32_t value) { return value < 1 ? 1u : static_cast<uint32_t>(value); }

// The caller owns the returned reference. The pointer starts as null, so a call that produces no
// view hands back null.
DeviceObject* RenderTargetView(DeviceObject* resource, uint32_t format, uint32_t mip = 0) {
  RenderViewDesc desc{format, mip};
  DeviceObject* view = nullptr;
  r_dx.device->functions->createRenderTargetView(r_dx.device, resource, &desc, &view);
  return view;
}
DeviceObject* DepthStencilView(DeviceObject* resource, uint32_t format) {
  RenderViewDesc desc{format, 0};
  DeviceObject* view = nullptr;
  r_dx.device->functions->createDepthStencilView(r_dx.device, resource, &desc, &view);
  return view;
}
DeviceObject* ShaderResourceView(DeviceObject* resource, uint32_t format, uint32_t mip = 0) {
  RenderViewDesc desc{format, mip};
  DeviceObject* view = nullptr;
  r_dx.device->functions->createShaderResourceView(r_dx.device, resource, &desc, &view);
  return view;
}

// A depth texture bound as depth-stencil and shader resource, with its depth view.
void MakeDepthTexture(DepthTexture* depth, uint32_t width, uint32_t height) {
  // The texture has format 19, while its views use 20 for depth and 21 or 22 for shader reads. The
  // pointers are overwritten without a release, so R_ReleaseRenderTargets must run before the
  // texture is made again.
  RenderTextureDesc desc{width, height, 1, 19, kBindDepthStencil | kBindShaderResource};
  r_dx.device->functions->createTexture2D(r_dx.device, &desc, &depth->texture);
  depth->depthView = DepthStencilView(depth->texture, 20);
}

// Each target holding a shared depth view holds a reference of its own, so that every
// target's release is balanced.
void ShareDepthView(RenderTarget* target, DeviceObject* view) {
  // The old pointer is replaced without a release, so the target must not hold a depth view yet.
  target->depthStencilView = view;
  if (view) view->functions->addRef(view);
}

void SetupImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format) {
  // The image set-up step has no body here: the record keeps its size, no texture is made.
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  // Callers cannot ask for another depth; R_GetImageByteSize with this value counts a single
  // slice.
  image->depth = 1;
  (void)flags;
  (void)format;
}

// Does no range check, unlike R_GetRenderTarget; it is meant for ids taken from the enum and its
// fixed ranges.
RenderTarget* Target(int32_t id) { return &s_targets[id]; }

// Gives the same image and colour views under a second id, without depth. The source must be
// complete by then, because later changes to it do not reach the copy.
void Copy(int32_t to, int32_t from) {
  s_targets[to] = s_targets[from];
  // Cleared without a release, because the copied pointer still belongs to the source target.
  s_targets[to].depthStencilView = nullptr;
  // The copy's views are references of their own.
  for (DeviceObject* view : {s_targets[to].renderTargetView, s_targets[to].secondView})
    if (view) view->functions->addRef(view);
}

// The chain's levels as targets of their own: a render-target and a shader-resource view each.
void MipLevels(int32_t chain, int32_t firstTarget, int32_t firstImage, int32_t levels, uint32_t format) {
  // The chain target must already exist, since its image and size are read here. With a width of
  // 1920 and four levels, the level targets are 1920, 960, 480 and 240 wide.
  const RenderTarget* top = Target(chain);
  for (int32_t level = 0; level < levels; ++level) {
    RenderTarget* t = Target(firstTarget + level);
    RenderImage* image = R_GetRenderImage(firstImage + level, 6, 0);
    t->image = image;
    DeviceObject* texture = top->image ? top->image->texture : nullptr;
    t->renderTargetView = RenderTargetView(texture, format, static_cast<uint32_t>(level));
    // This view is stored in the image, not in the target, so the release loop over the targets
    // does not reach it. R_ReleaseRenderTargets frees it by image index.
    image->view = ShaderResourceView(texture, format, static_cast<uint32_t>(level));
    t->width = AtLeastOne(static_cast<int32_t>(top->width) >> level);
    t->height = AtLeastOne(static_cast<int32_t>(top->height) >> level);
    t->format = format;
  }
}

// A setting that is not registered counts as off here and as 0 in Integer, so creation can run
// without these dvars.
bool Enabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }
int32_t Integer(const Dvar* dvar) { return dvar ? dvar->current.integer : 0; }
}  // namespace

void R_SetupRenderImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format) {
  SetupImage(image, width, height, flags | 0x2000003u, format);
}
void R_SetupDepthImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format) {
  // Adds 0xC0000000 to the bits of a plain render image, where a resolve image adds 0x80000000.
  SetupImage(image, width, height, flags | 0xC2000003u, format);
}
void R_SetupResolveImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format) {
  SetupImage(image, width, height, flags | 0x82000003u, format);
}
void R_SetupMipChainImage(RenderImage* image, uint32_t width, uint32_t height, uint32_t format) {
  // Takes no caller flags, and its word lacks the 0x2 bit that the other three kinds set.
  SetupImage(image, width, height, 0x2000001u, format);
}

// Fills the target's image, size, format and the views of its kind, and leaves the other view
// fields alone. The target must come in empty, because old pointers are overwritten without a
// release. The image index must lie inside the table, as the image is used without a null test.
void R_CreateRenderTarget(RenderTarget* target, int32_t imageIndex, uint32_t width, uint32_t height,
                          uint32_t mipFlags, uint32_t format, int32_t kind) {
  RenderImage* image = R_GetRenderImage(imageIndex, 6, 0);
  target->image = image;
  switch (kind) {
    case 0:
      // Set-up comes before the view in every case, because the view is made from the image's
      // texture.
      R_SetupDepthImage(image, width, height, mipFlags, format);
      // The view format is fixed at 20 whatever format is passed. That is why the shadow caches,
      // which use 40, have a function of their own.
      target->depthStencilView = DepthStencilView(image->texture, 20);
      break;
    case 4:
    case 5:
      R_SetupResolveImage(image, width, height, mipFlags, format);
      target->renderTargetView = RenderTargetView(image->texture, format);
      // Lets the same pixels be written through either format: a format 28 target gets its second
      // view in 29.
      target->secondView = RenderTargetView(image->texture, R_GetSrgbFormat(format));
      break;
    case 6:
      // mipFlags has no effect for this kind. The target's view covers level 0; MipLevels makes
      // the targets for the separate levels.
      R_SetupMipChainImage(image, width, height, format);
      target->renderTargetView = RenderTargetView(image->texture, format, 0);
      break;
    default:
      R_SetupRenderImage(image, width, height, mipFlags, format);
      target->renderTargetView = RenderTargetView(image->texture, format);
      break;
  }
  target->width = width;
  target->height = height;
  target->format = format;
}

// A cached shadow is depth only: a depth image with a depth-stencil view in its own format.
static void CreateShadowCacheTarget(int32_t id, int32_t imageIndex, uint32_t size) {
  constexpr uint32_t kFormat = 40;
  RenderTarget* target = Target(id);
  target->image = R_GetRenderImage(imageIndex, 6, 0);
  R_SetupDepthImage(target->image, size, size, 0, kFormat);
  // No colour view is made, so renderTargetView stays null for these targets.
  target->depthStencilView = DepthStencilView(target->image->texture, kFormat);
  target->width = size;
  target->height = size;
  target->format = kFormat;
}

// The targets that exist only with full resources.
static void CreateSceneTargets(uint32_t frameFormat) {
  // Runs after the shared depth texture and the scene target are made, because several targets
  // below take references to their depth views.
  const DisplayState& d = r_dx.displayState;
  const int32_t W = d.renderWidth, H = d.renderHeight;
  const uint32_t BW = static_cast<uint32_t>(d.backBufferWidth), BH = static_cast<uint32_t>(d.backBufferHeight);
  const uint32_t SL = d.largeShadowMapSize, SS = d.smallShadowMapSize;
  const uint32_t w = static_cast<uint32_t>(W), h = static_cast<uint32_t>(H);
  auto create = [](int32_t id, int32_t image, uint32_t width, uint32_t height, uint32_t format, int32_t kind) {
    R_CreateRenderTarget(Target(id), image, width, height, 0, format, kind);
  };

  create(R_RENDERTARGET_RESOLVED_SCENE, 12, w, h, 26, 4);
  // When a feature is switched off, its targets keep their zeroed records. Code that uses them
  // must expect a null image and null views.
  if (!(d.flags & DISPLAY_NO_VELOCITY)) {
    create(R_RENDERTARGET_SCENE_VELOCITY, 75, w, h, 26, 1);
    ShareDepthView(Target(R_RENDERTARGET_SCENE_VELOCITY), s_sharedDepth.depthView);
    // The size drops in two steps, first in width and then in height: 1920 x 1080 becomes 96 x
    // 1080 here and 96 x 54 in the next two targets.
    create(R_RENDERTARGET_SCENE_VELOCITY_PASS0_TEMP, 76, w / 20, h, 26, 1);
    create(R_RENDERTARGET_SCENE_VELOCITY_PASS0, 77, w / 20, h / 20, 26, 1);
    create(R_RENDERTARGET_SCENE_VELOCITY_PASS1, 78, w / 20, h / 20, 26, 1);
  }
  // Both shadow maps are taller than wide: a size of 1024 gives 1024 x 2048 here, and a small size
  // of 512 gives 512 x 2048.
  create(R_RENDERTARGET_SHADOWMAP_LARGE, 0, SL, 2 * SL, 20, 0);
  create(R_RENDERTARGET_SHADOWMAP_SMALL, 1, SS, 4 * SS, 20, 0);
  // Images 17 and 18 have no target of their own. They are two shader views of the one shared
  // depth texture, in formats 21 and 22, and are released by index.
  R_GetRenderImage(17, 6, 0)->view = ShaderResourceView(s_sharedDepth.texture, 21);
  R_GetRenderImage(18, 6, 0)->view = ShaderResourceView(s_sharedDepth.texture, 22);
  create(R_RENDERTARGET_FLOAT_Z, 2, w, h, 41, 4);
  create(R_RENDERTARGET_RESOLVED_POST_SUN, 13, w, h, 10, 4);
  // Uses the back buffer's size and format rather than the render size, which may differ.
  create(R_RENDERTARGET_SAVED_SCREEN, 16, BW, BH, frameFormat, 3);
  if (!(d.flags & DISPLAY_NO_SSAO)) {
    create(R_RENDERTARGET_SSAO_LUMINANCE, 32, w, h, 61, 1);
    create(R_RENDERTARGET_SSAO_LUMINANCE_VBLUR, 33, w, h, 61, 3);
  }
  const uint32_t quarterW = AtLeastOne(W >> 2), quarterH = AtLeastOne(H >> 2);
  const uint32_t halfW = AtLeastOne(W >> 1), halfH = AtLeastOne(H >> 1);
  create(R_RENDERTARGET_POST_EFFECT_0, 4, quarterW, quarterH, frameFormat, 4);
  create(R_RENDERTARGET_POST_EFFECT_1, 5, quarterW, quarterH, frameFormat, 4);
  create(R_RENDERTARGET_PINGPONG_0, 6, quarterW, quarterH, frameFormat, 4);
  create(R_RENDERTARGET_PINGPONG_1, 7, quarterW, quarterH, frameFormat, 4);
  create(R_RENDERTARGET_FRAME_BUFFER_PINGPONG, 34, w, h, 28, 4);
  if (!(d.flags & DISPLAY_NO_SMAA)) {
    // Format 28 takes four bytes per pixel and 49 takes two, as counted by R_GetImageByteSize.
    create(R_RENDERTARGET_SMAA_EDGES, 35, w, h, Enabled(r_nvidiaGPU) ? 28 : 49, 1);
    ShareDepthView(Target(R_RENDERTARGET_SMAA_EDGES), Target(R_RENDERTARGET_SCENE)->depthStencilView);
    create(R_RENDERTARGET_SMAA_BLEND, 36, w, h, 28, 1);
    ShareDepthView(Target(R_RENDERTARGET_SMAA_BLEND), Target(R_RENDERTARGET_SCENE)->depthStencilView);
  }
  // The third pass of this loop makes R_RENDERTARGET_HDR_PINGPONG, id 27 with image 39. The loops
  // here rely on ids and image indices running in step.
  for (int32_t i = 0; i < 3; ++i) create(R_RENDERTARGET_HDR_POSTFX_0 + i, 37 + i, quarterW, quarterH, 10, 3);
  for (int32_t i = 0; i < 2; ++i) create(R_RENDERTARGET_HDR_POSTFX_FP32_0 + i, 40 + i, quarterW, quarterH, 26, 3);
  create(R_RENDERTARGET_SCENE_PINGPONG, 14, w, h, 10, 1);
  ShareDepthView(Target(R_RENDERTARGET_SCENE_PINGPONG), s_sharedDepth.depthView);
  // Must follow the create call, since Copy takes over the finished image and view.
  Copy(R_RENDERTARGET_SCENE_PINGPONG_NODEPTH, R_RENDERTARGET_SCENE_PINGPONG);
  create(R_RENDERTARGET_SCENE_R16G16F, 42, w, h, 34, 1);
  create(R_RENDERTARGET_SCENE_R16F_MIP1_PING, 43, halfW, halfH, 54, 1);
  create(R_RENDERTARGET_SCENE_R16F_MIP1_PONG, 44, halfW, halfH, 54, 1);
  create(R_RENDERTARGET_HDR_SCENE_MIPMAP, 45, w, h, 10, 6);
  MipLevels(R_RENDERTARGET_HDR_SCENE_MIPMAP, R_RENDERTARGET_HDR_SCENE_MIP0, 46, 4, 10);
  // Separate images in the sizes of levels 1 to 3 of the chain above; a width of 1920 gives 960,
  // 480 and 240.
  for (int32_t i = 0; i < 3; ++i)
    create(R_RENDERTARGET_HDR_SCENE_MIP1_TEMP + i, 50 + i, AtLeastOne(W >> (i + 1)), AtLeastOne(H >> (i + 1)), 10, 1);
  create(R_RENDERTARGET_GLARE_MIP1_PING, 54, quarterW, quarterH, 26, 3);
  create(R_RENDERTARGET_GLARE_MIP1_PONG, 55, quarterW, quarterH, 26, 3);
  // The top of this chain is already a quarter of the render size, so its level 0 is the target
  // named MIP2. With a width of 1920 the six levels run from 480 down to 15.
  create(R_RENDERTARGET_HDR_SCENE_R11G11B10_MIPMAP, 56, quarterW, quarterH, 26, 6);
  MipLevels(R_RENDERTARGET_HDR_SCENE_R11G11B10_MIPMAP, R_RENDERTARGET_HDR_SCENE_R11G11B10_MIP2, 57, 6, 26);
  // The shift starts at 2 so that each temporary matches the chain level with the same i.
  for (int32_t i = 0; i < 6; ++i)
    create(R_RENDERTARGET_HDR_SCENE_R11G11B10_MIP2_TEMP + i, 63 + i, AtLeastOne(W >> (i + 2)), AtLeastOne(H >> (i + 2)),
           26, 3);
  create(R_RENDERTARGET_DEPTH_BLUR_0, 69, halfW, halfH, 61, 4);
  create(R_RENDERTARGET_DEPTH_BLUR_1, 70, halfW, halfH, 61, 4);

  // Picture in picture, 512 x 512 with a depth texture of its own.
  MakeDepthTexture(&s_pipDepth, 512, 512);
  create(R_RENDERTARGET_PIP_SCENE, 8, 512, 512, 10, 1);
  ShareDepthView(Target(R_RENDERTARGET_PIP_SCENE), s_pipDepth.depthView);
  create(R_RENDERTARGET_PIP_SCENE_FLOAT_Z, 9, 512, 512, 41, 1);
  // Image 19 has no target either; it is the shader view of this smaller depth texture.
  R_GetRenderImage(19, 6, 0)->view = ShaderResourceView(s_pipDepth.texture, 21);
  create(R_RENDERTARGET_PIP_SCENE_PINGPONG, 10, 512, 512, 10, 1);
  ShareDepthView(Target(R_RENDERTARGET_PIP_SCENE_PINGPONG), s_pipDepth.depthView);
  create(R_RENDERTARGET_PIP_FINAL_SCENE, 11, 512, 512, 28, 1);
  ShareDepthView(Target(R_RENDERTARGET_PIP_FINAL_SCENE), s_pipDepth.depthView);
  Copy(R_RENDERTARGET_PIP_SCENE_NODEPTH, R_RENDERTARGET_PIP_SCENE);
  Copy(R_RENDERTARGET_PIP_SCENE_PINGPONG_NODEPTH, R_RENDERTARGET_PIP_SCENE_PINGPONG);
  Copy(R_RENDERTARGET_PIP_FINAL_SCENE_NODEPTH, R_RENDERTARGET_PIP_FINAL_SCENE);

  // Each step divides the side by four until one pixel is left, in targets 58 to 61.
  const uint32_t luminance[4] = {64, 16, 4, 1};
  for (int32_t i = 0; i < 4; ++i) create(R_RENDERTARGET_SCENE_LUMINANCE_64 + i, 71 + i, luminance[i], luminance[i], 54, 1);
  for (int32_t i = 0; i < 4; ++i) create(R_RENDERTARGET_DYNAMIC_IRIS_EXPOSURE_0 + i, 80 + i, 2, 1, 54, 1);

}

void R_CreateRenderTargets() {
  // Without a device nothing is touched, so the target records stay as they are.
  if (!r_dx.device) return;
  const DisplayState& d = r_dx.displayState;
  const int32_t W = d.renderWidth, H = d.renderHeight;
  const uint32_t BW = static_cast<uint32_t>(d.backBufferWidth), BH = static_cast<uint32_t>(d.backBufferHeight);
  const uint32_t SL = d.largeShadowMapSize;
  auto create = [](int32_t id, int32_t image, uint32_t width, uint32_t height, uint32_t format, int32_t kind) {
    R_CreateRenderTarget(Target(id), image, width, height, 0, format, kind);
  };

  // The frame buffer: views of the swap chain's back buffer.
  RenderSwapChain* chain = r_dx.swapChains.records[0].swapChain;
  DeviceObject* backBuffer = nullptr;
  if (chain) chain->functions->getBuffer(chain, 0, &backBuffer);
  RenderTarget* frame = Target(R_RENDERTARGET_FRAME_BUFFER);
  // No view description is passed, so the format is not chosen here but read back from the
  // finished view. If there is no view, the format becomes 0.
  r_dx.device->functions->createRenderTargetView(r_dx.device, backBuffer, nullptr, &frame->renderTargetView);
  const uint32_t viewFormat = frame->renderTargetView ? frame->renderTargetView->functions->viewFormat(frame->renderTargetView) : 0;
  frame->secondView = RenderTargetView(backBuffer, R_GetSrgbFormat(viewFormat));
  frame->width = BW;
  frame->height = BH;
  frame->format = R_GetTypedFormat(viewFormat);
  // getBuffer handed over a reference. It is given back once both views are made, as the frame
  // buffer target keeps views and no pointer to the buffer.
  if (backBuffer) R_ReleaseDeviceObject(backBuffer);
  const uint32_t frameFormat = frame->format;

  MakeDepthTexture(&s_sharedDepth, BW, BH);
  s_sharedDepth.shaderView = ShaderResourceView(s_sharedDepth.texture, 21);
  create(R_RENDERTARGET_SCENE, 15, AtLeastOne(W), AtLeastOne(H), 10, 1);
  ShareDepthView(Target(R_RENDERTARGET_SCENE), s_sharedDepth.depthView);
  // Done before the scene targets are built, and it copies the colour view without the shared
  // depth view.
  Copy(R_RENDERTARGET_SCENE_NODEPTH, R_RENDERTARGET_SCENE);
  if (!r_dx.minimalResources) CreateSceneTargets(frameFormat);

  // The hints and the shadow caches follow with minimal resources too.

  // Multi-GPU hints: every target with a view, then the ones whose content is not shared.
  for (int32_t id = 0; id < R_RENDER_TARGET_COUNT; ++id)
    if (s_targets[id].renderTargetView && s_targets[id].image)
      R_SetSliSyncHint(r_dx.device, s_targets[id].image->texture);
  // Has to come after the loop above, which would set these hints again. With minimal resources
  // these targets have no image, hence the test.
  for (int32_t id : {0, 66, 67, 68, 69})
    if (s_targets[id].image) R_ClearSliSyncHint(r_dx.device, s_targets[id].image->texture);

  // Leaves both created flags untouched, so the shadow caches are not made when r_multiGPU is on.
  if (Enabled(r_multiGPU)) return;
  if (Integer(r_usePrebuiltSpotShadow) != 0) {
    // Covers both groups of 16 spot shadows in one run: targets 72 to 103 with images 84 to 115.
    for (int32_t i = 0; i < 32; ++i) CreateShadowCacheTarget(R_RENDERTARGET_CACHED_SPOT_BSP_ONLY_0 + i, 84 + i, SL);
    s_spotCacheCreated = true;
  }
  if (Integer(r_usePrebuiltSunShadow) != 0) {
    // Four groups of 70 at half the large shadow map size. Targets 104 to 383 end exactly at the
    // last valid id, with images 116 to 395.
    for (int32_t i = 0; i < 280; ++i) CreateShadowCacheTarget(R_RENDERTARGET_CACHED_SUN_0 + i, 116 + i, SL >> 1);
    s_sunCacheCreated = true;
  }
}

void R_ReleaseRenderTargets() {
  // Visits copies and sharers like any other target, which works because Copy and ShareDepthView
  // took a reference for each of them.
  for (RenderTarget& target : s_targets) {
    for (DeviceObject** view : {&target.renderTargetView, &target.depthStencilView, &target.secondView})
      R_ReleaseDeviceObjectSlot(view);
  }
  // Also drops the image pointers, sizes and formats, so the next creation starts from empty
  // records as R_CreateRenderTarget, Copy and ShareDepthView need.
  std::memset(s_targets, 0, sizeof s_targets);
  // Every target held its own reference to a shared depth view: the creation's reference goes
  // here with the depth textures, so that each object is released exactly as often as taken.
  for (DepthTexture* depth : {&s_sharedDepth, &s_pipDepth})
    for (DeviceObject** object : {&depth->shaderView, &depth->depthView, &depth->texture}) R_ReleaseDeviceObjectSlot(object);
  // These depth views are held by the image records alone, so no target releases them.
  for (int32_t image : {17, 18, 19}) R_ReleaseDeviceObjectSlot(&s_images[image].view);
  // The mip levels' shader views, made with their targets, would otherwise outlive every reset.
  for (int32_t image = 46; image <= 49; ++image) R_ReleaseDeviceObjectSlot(&s_images[image].view);
  // The two ranges must match the MipLevels calls: 46 plus four levels and 57 plus six. A change
  // in the level count there has to be made here as well.
  for (int32_t image = 57; image <= 62; ++image) R_ReleaseDeviceObjectSlot(&s_images[image].view);
}

void R_CreateDefaultDepthImage() {
  if (!r_dx.device) return;
  RenderImage* image = R_GetRenderImage(79, 6, 0);
  // Calls SetupImage directly, because R_SetupDepthImage would add the 0x2000000 bit to the flags.
  SetupImage(image, 4, 4, 0xC0000003u, 20);
  s_defaultDepthImage = image;
}
// Drops the pointer and releases nothing; the record stays in the image table. The getter returns
// null until the image is created again.
void R_ForgetDefaultDepthImage() { s_defaultDepthImage = nullptr; }
RenderImage* R_GetDefaultDepthImage() { return s_defaultDepthImage; }

bool R_SpotShadowCacheCreated() { return s_spotCacheCreated; }
bool R_SunShadowCacheCreated() { return s_sunCacheCreated; }
