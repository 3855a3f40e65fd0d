// The image name table, the render-target records and the format helpers.
#include "renderer/backend/r_render_targets.h"

#include <cstdlib>
#include <string>

namespace {
RenderImage s_images[R_RENDER_IMAGE_COUNT];
// Room for index 384, which the shared types give the table; it is never a target.
RenderTarget s_targets[R_RENDER_TARGET_COUNT + 1];

// Names of the image table, built once in table order.
struct ImageNames {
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
    series("$cached_spot_shadow_bsp_only_", 0, 15);
    series("$cached_spot_shadow_", 0, 15);
    series("$cached_sun_shadow_0_bsp_only_", 0, 69);
    series("$cached_sun_shadow_1_bsp_only_", 0, 69);
    series("$cached_sun_shadow_0_", 0, 69);
    series("$cached_sun_shadow_1_", 0, 69);
    if (at != R_RENDER_IMAGE_COUNT) std::abort();
  }
};
const ImageNames& Names() {
  static const ImageNames names;
  return names;
}
}  // namespace

const char* R_GetRenderImageName(int32_t index) {
  if (index < 0 || index >= R_RENDER_IMAGE_COUNT) return nullptr;
  return Names().names[index].c_str();
}

RenderImage* R_GetRenderImage(int32_t index, uint8_t categoryA, uint8_t categoryB) {
  if (index < 0 || index >= R_RENDER_IMAGE_COUNT) return nullptr;
  RenderImage* image = &s_images[index];
  image->categoryA = categoryA;
  image->categoryB = categoryB;
  image->name = R_GetRenderImageName(index);
  return image;
}

RenderTarget* R_GetRenderTarget(int32_t id) {
  if (id < 0 || id > R_RENDER_TARGET_COUNT) return nullptr;
  return &s_targets[id];
}

uint32_t R_GetImageByteSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth) {
  const uint32_t pixels = width * height * depth;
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
