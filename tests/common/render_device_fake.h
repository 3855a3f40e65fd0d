/*
 * Stands in for the graphics device by filling the same function tables the renderer calls
 * through, so renderer code runs unchanged while no graphics work is done. A test constructs the
 * fake, usually calls Install to put it in the renderer's globals, runs the code, then compares
 * the text lines in calls or the counters on the objects. Device, context, factory and swap chain
 * callbacks find the fake through one static pointer, while objects carry a pointer to their
 * owner. Objects stay in memory until the fake is destroyed, even after their last release, so
 * their counts can still be read.
 */
#pragma once
// Test support: a recording render device. It logs every call with its arguments, hands out
// real memory for maps, lets a test force results (a lost device, a failing swap chain, a query
// that is not ready) and counts Release calls per object. Installing it fills the renderer's
// device globals as device creation would; the destructor puts them back to "no device".
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render_device.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/backend/r_loading_hooks.h"

// One fake may live at a time: the constructor takes over the shared pointer and the destructor
// sets it to null, after which a device or context callback has nothing to log to. Pointers handed
// out by the fake, to objects and to mapped memory, end with it.
class FakeRenderDevice {
 public:
  // The renderer sees only the base; the rest is bookkeeping for the test.
  struct Object {
    // Must stay the first member: Of and the size and format getters cast a DeviceObject pointer
    // straight to an Object pointer.
    DeviceObject base;
    FakeRenderDevice* owner;
    std::string name;
    // Only reported back through ByteWidth. It reserves no memory, so an object made directly with
    // NewObject has a size but maps to null until its memory is filled.
    uint32_t byteWidth = 0;
    uint32_t format = 0;  // views: their format
    // A new object starts with the creator's one reference. Nothing is freed at zero, so a count
    // below zero shows one release too many, and releases keeps the total apart from later
    // addrefs.
    int32_t refs = 1;
    int32_t releases = 0;
    std::vector<uint8_t> memory;
  };

  // Results a test may force.
  int32_t createSwapChainResult = RENDER_OK;
  // Takes effect only when negative, as createSwapChainResult does; any other value still creates
  // the buffer and returns RENDER_OK.
  int32_t createBufferResult = RENDER_OK;
  // What getRenderTargets answers (each handed out with a reference).
  DeviceObject* boundRenderTarget = nullptr;
  DeviceObject* boundDepthStencil = nullptr;
  int32_t makeWindowAssociationResult = RENDER_OK;
  // Returned as it stands, but the handle is written whatever the value.
  int32_t objectHandleResult = RENDER_OK;
  int32_t resourceHintResult = RENDER_OK;
  // With 2, the first two polls return RENDER_FALSE and the third returns RENDER_OK. The count is
  // shared by all queries, not kept for each one.
  int32_t queryNotReadyPolls = 0;  // getData answers "not ready" this many times first
  // Both the state reported to the renderer and the one its last change left, so a test can preset
  // it or read it afterwards.
  int32_t fullscreen = 0;
  // Turning this off drops only the map and unmap lines, which keeps long uploads out of the log;
  // the memory is still handed out.
  bool logMaps = true;
  // Called from getData (with the caller's locks held), and after each getData answer.
  std::function<void()> onGetData;
  // Runs right after onGetData in the same poll, before the answer is chosen.
  std::function<void()> onSleepless;

  // One line for each logged call, in call order. A test may clear it between steps to look at one
  // step alone.
  std::vector<std::string> calls;

  // Only the function tables are connected here. The renderer's globals stay untouched until
  // Install, so a test can also pass device() or context() directly.
  FakeRenderDevice() {
    s_current = this;
    device_.functions = &kDevice;
    context_.functions = &kContext;
    factory_.functions = &kFactory;
    chain_.functions = &kSwapChain;
  }
  // Uninstall goes first, while the members that the globals point to still exist.
  ~FakeRenderDevice() {
    Uninstall();
    s_current = nullptr;
  }

  // Fills the device globals: device, immediate context, factory, one swap chain of the size
  // with a back buffer, the display state and the GPU fence query.
  void Install(int32_t width = 640, int32_t height = 480) {
    r_dx.device = &device_;
    r_dx.immediateContext = &context_;
    r_dx.dxgiFactory = &factory_;
    r_dx.deviceLost = 0;
    r_dx.swapChains.count = 1;
    // The back buffer begins with one reference, which belongs to this swap chain record. A second
    // Install makes new objects and leaves the earlier ones in the list.
    r_dx.swapChains.records[0] = {&chain_, &NewObject("back buffer")->base, width, height};
    // Only a non-null address is provided; there is no real window behind it.
    r_dx.outputWindow = &window_;
    r_dx.displayState = {width, height, width, height, 0, 256, 1024, 60, 1};
    *R_GetGpuFenceQuery() = &NewObject("fence query")->base;
    // Starts the test with an empty log, so anything recorded before Install is lost.
    calls.clear();
  }
  // May be called more than once, and without an earlier Install: each part is reset only if it
  // still points to this fake.
  void Uninstall() {
    // The immediate draw state keeps the context it was set up with; without this a later
    // test's immediate draw would call into this gone device.
    DeviceStateCache* immediate = R_GetImmediateDrawContext().state;
    // Done before the device check below, because the draw state can hold this context even when
    // the globals name another device or none. A cache set up with a different context is left as
    // it is.
    if (immediate->context == &context_) *immediate = DeviceStateCache{};
    // The globals belong to someone else, or are already cleared, so they must not be wiped.
    if (r_dx.device != &device_) return;
    std::memset(&r_dx, 0, sizeof r_dx);
    *R_GetGpuFenceQuery() = nullptr;
    R_ClearGpuFencePending();
  }

  // Creates an object without logging it, so tests can make their own resources without disturbing
  // the expected calls. The list holds separately allocated objects, so the returned pointer stays
  // valid as the list grows.
  Object* NewObject(const std::string& name, uint32_t byteWidth = 0) {
    objects_.push_back(std::make_unique<Object>());
    Object* o = objects_.back().get();
    o->base.functions = &kObject;
    o->owner = this;
    o->name = name;
    o->byteWidth = byteWidth;
    return o;
  }
  // Valid only for objects made by NewObject; any other pointer would be read as the wrong type.
  // Null passes through as null, but must not be dereferenced.
  static Object* Of(DeviceObject* object) { return reinterpret_cast<Object*>(object); }
  const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
  RenderDevice* device() { return &device_; }
  RenderContext* context() { return &context_; }
  // Calls that start with the prefix, in order.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    // The match is on plain text, not on whole call names: "drawIndexed" also finds
    // "drawIndexedInstanced" lines, while "drawIndexed " with the trailing space finds only the
    // plain draws.
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

 private:
  // The device, context, factory and swap chain callbacks are static and ignore the interface
  // pointer they are given, so this is how they reach the log and the forced results.
  static FakeRenderDevice* s_current;

  // The format attribute counts the hidden this pointer as argument 1, hence 2 and 3. Lines are
  // cut at 511 characters, which a long list of bound names could reach.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.emplace_back(text);
  }

  // Logs through the owner rather than the shared pointer and frees nothing, so the name and
  // counts remain readable after the last release.
  static void Release(DeviceObject* object) {
    Object* o = Of(object);
    ++o->releases;
    --o->refs;
    o->owner->Log("release %s", o->name.c_str());
  }
  static void AddRef(DeviceObject* object) {
    Object* o = Of(object);
    ++o->refs;
    o->owner->Log("addref %s", o->name.c_str());
  }
  // The size and format getters leave no log line, so asking for them does not change an expected
  // call list.
  static uint32_t ByteWidth(const DeviceObject* object) { return reinterpret_cast<const Object*>(object)->byteWidth; }
  static uint32_t ViewFormat(const DeviceObject* object) { return reinterpret_cast<const Object*>(object)->format; }

  // Lets a cleared binding appear as "null". Callbacks that use Of directly, such as map, end and
  // getData, need a real object instead.
  static std::string NameOf(DeviceObject* resource) { return resource ? Of(resource)->name : std::string("null"); }
  // The texture gets no memory, so mapping it returns null, and its own format field stays 0; the
  // requested format is found only in the log line.
  static int32_t CreateTexture2D(RenderDevice*, const RenderTextureDesc* d, DeviceObject** out) {
    s_current->Log("createTexture2D %ux%u format %u bind 0x%x", d->width, d->height, d->format, d->bindFlags);
    *out = &s_current->NewObject("texture " + std::to_string(d->width) + "x" + std::to_string(d->height))->base;
    return RENDER_OK;
  }
  // A view named by its kind and format; a null description takes the back buffer's format 28.
  static int32_t View(const char* kind, DeviceObject* resource, const RenderViewDesc* d, DeviceObject** out) {
    const uint32_t format = d ? d->format : 28;
    s_current->Log("%s of %s format %u mip %u", kind, NameOf(resource).c_str(), format, d ? d->mipSlice : 0);
    // The name holds kind and format but not the resource: two format 28 render target views of
    // different textures are both "rtv 28" in later lines. The creation line above is where the
    // resource shows.
    Object* o = s_current->NewObject(std::string(kind) + " " + std::to_string(format));
    o->format = format;
    *out = &o->base;
    return RENDER_OK;
  }
  static int32_t CreateRenderTargetView(RenderDevice*, DeviceObject* r, const RenderViewDesc* d, DeviceObject** out) {
    return View("rtv", r, d, out);
  }
  static int32_t CreateDepthStencilView(RenderDevice*, DeviceObject* r, const RenderViewDesc* d, DeviceObject** out) {
    return View("dsv", r, d, out);
  }
  static int32_t CreateShaderResourceView(RenderDevice*, DeviceObject* r, const RenderViewDesc* d, DeviceObject** out) {
    return View("srv", r, d, out);
  }

  static int32_t CreateBuffer(RenderDevice*, const RenderBufferDesc* d, const void* data, DeviceObject** out) {
    s_current->Log("createBuffer %u usage %u bind %u cpu 0x%x", d->byteWidth, d->usage, d->bindFlags, d->cpuAccessFlags);
    // The attempt is already logged, so a test can count failed tries as well. No object is added
    // on this path.
    if (s_current->createBufferResult < 0) {
      *out = nullptr;
      return s_current->createBufferResult;
    }
    Object* o = s_current->NewObject("buffer " + std::to_string(d->byteWidth), d->byteWidth);
    o->memory.resize(d->byteWidth);
    // Copies the full byteWidth, so initial data must be at least that long. Without it the resize
    // above leaves the buffer zeroed.
    if (data) std::memcpy(o->memory.data(), data, d->byteWidth);
    *out = &o->base;
    return RENDER_OK;
  }
  static int32_t CreateRasterizerState(RenderDevice*, const RenderRasterizerDesc* d, DeviceObject** out) {
    s_current->Log("createRasterizerState fill %d cull %d bias %d slope %g clamp %g clip %d scissor %d", d->fillMode,
                   d->cullMode, d->depthBias, static_cast<double>(d->slopeScaledDepthBias),
                   static_cast<double>(d->depthBiasClamp), d->depthClipEnable, d->scissorEnable);
    *out = &s_current->NewObject("rasterizer state")->base;
    return RENDER_OK;
  }
  static int32_t CreateEventQuery(RenderDevice*, DeviceObject** out) {
    s_current->Log("createEventQuery");
    *out = &s_current->NewObject("event query")->base;
    return RENDER_OK;
  }
  // Hands out the same context as the immediate one. Calls recorded through either land in one log
  // in the order made, and a pointer comparison cannot tell the two apart.
  static int32_t CreateDeferredContext(RenderDevice*, RenderContext** out) {
    s_current->Log("createDeferredContext");
    *out = &s_current->context_;
    return RENDER_OK;
  }
  // The handle is the resource pointer itself, which lets the begin and end resource rendering
  // callbacks turn it back into a name.
  static int32_t GetObjectHandle(RenderDevice*, DeviceObject* resource, void** handle) {
    s_current->Log("getObjectHandle %s", Of(resource)->name.c_str());
    *handle = resource;
    return s_current->objectHandleResult;
  }
  static int32_t SetResourceHint(RenderDevice*, void*, uint32_t category, uint32_t hint, uint32_t* value) {
    // Reads through value, so the caller must pass a valid pointer; the handle is not logged.
    s_current->Log("setResourceHint %u %u %u", category, hint, *value);
    return s_current->resourceHintResult;
  }

  // Returns the same bytes for each map type, so earlier contents survive a new map and a test can
  // read what was written through the object's memory. Objects without memory, including
  // zero-sized buffers, give null.
  static void* Map(RenderContext*, DeviceObject* resource, uint32_t mapType) {
    Object* o = Of(resource);
    if (s_current->logMaps) s_current->Log("map %s %u", o->name.c_str(), mapType);
    return o->memory.empty() ? nullptr : o->memory.data();
  }
  static void Unmap(RenderContext*, DeviceObject* resource) {
    if (s_current->logMaps) s_current->Log("unmap %s", Of(resource)->name.c_str());
  }
  static void Flush(RenderContext*) { s_current->Log("flush"); }
  static void End(RenderContext*, DeviceObject* query) { s_current->Log("end %s", Of(query)->name.c_str()); }
  // No result data is written; only the return value tells the caller whether the query is done.
  static int32_t GetData(RenderContext*, DeviceObject* query, void*, uint32_t, uint32_t) {
    s_current->Log("getData %s", Of(query)->name.c_str());
    // Hooks run before the counter is tested, so a hook that changes queryNotReadyPolls affects
    // the answer to this same poll.
    if (s_current->onGetData) s_current->onGetData();
    if (s_current->onSleepless) s_current->onSleepless();
    if (s_current->queryNotReadyPolls > 0) {
      --s_current->queryNotReadyPolls;
      return RENDER_FALSE;
    }
    return RENDER_OK;
  }
  // Counts nothing: the context is a member of the fake and serves deferred contexts too, so it
  // stays usable afterwards.
  static void ReleaseContext(RenderContext*) { s_current->Log("release context"); }
  static void CopyResource(RenderContext*, DeviceObject* to, DeviceObject* from) {
    s_current->Log("copy %s to %s", NameOf(from).c_str(), NameOf(to).c_str());
  }
  static void GenerateMips(RenderContext*, DeviceObject* view) { s_current->Log("generateMips %s", NameOf(view).c_str()); }
  static void SetShader(RenderContext*, int32_t stage, DeviceObject* shader) {
    s_current->Log("setShader %d %s", stage, NameOf(shader).c_str());
  }
  static void SetInputLayout(RenderContext*, DeviceObject* layout) {
    s_current->Log("setInputLayout %s", NameOf(layout).c_str());
  }

  static void SetTopology(RenderContext*, int32_t topology) { s_current->Log("setPrimitiveTopology %d", topology); }
  static void SetRasterizerState(RenderContext*, DeviceObject* state) {
    s_current->Log("setRasterizerState %s", NameOf(state).c_str());
  }
  static void SetDepthStencilState(RenderContext*, DeviceObject* state, uint32_t ref) {
    s_current->Log("setDepthStencilState %s %u", NameOf(state).c_str(), ref);
  }
  static void SetBlendState(RenderContext*, DeviceObject* state, const float* f, uint32_t mask) {
    // Reads four blend factors, so f must not be null. Clearing the state with factors of 1 and a
    // full mask logs "setBlendState null 1 1 1 1 0xffffffff".
    s_current->Log("setBlendState %s %g %g %g %g 0x%x", NameOf(state).c_str(), static_cast<double>(f[0]),
                   static_cast<double>(f[1]), static_cast<double>(f[2]), static_cast<double>(f[3]), mask);
  }
  static void SetViewport(RenderContext*, const RenderViewport* v) {
    // %g keeps six significant digits: a depth of 1 prints as "1" and a third as "0.333333", so
    // smaller differences do not show in the log.
    s_current->Log("setViewport %g %g %g %g depth %g %g", static_cast<double>(v->x), static_cast<double>(v->y),
                   static_cast<double>(v->width), static_cast<double>(v->height), static_cast<double>(v->minDepth),
                   static_cast<double>(v->maxDepth));
  }
  static void SetScissor(RenderContext*, const RenderRect* r) {
    s_current->Log("setScissorRect %d %d %d %d", r->left, r->top, r->right, r->bottom);
  }
  // Puts a space before each name, so callers join it directly to the count. With a count of 0 the
  // array is never read and may be null.
  static std::string Names(uint32_t count, DeviceObject* const* objects) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
      out += ' ';
      out += NameOf(objects[i]);
    }
    return out;
  }
  static void SetRenderTargets(RenderContext*, uint32_t count, DeviceObject* const* views, DeviceObject* depth) {
    // One view named "rtv 28" and no depth view logs "setRenderTargets 1 rtv 28 dsv null".
    s_current->Log("setRenderTargets %u%s dsv %s", count, Names(count, views).c_str(), NameOf(depth).c_str());
  }
  static void GetRenderTargets(RenderContext*, DeviceObject** view, DeviceObject** depth) {
    s_current->Log("getRenderTargets");
    *view = s_current->boundRenderTarget;
    *depth = s_current->boundDepthStencil;
    // The caller owes a release for each non-null result. These references are added without an
    // "addref" line, so the log shows only the later releases; an object bound in both places
    // gains two.
    for (DeviceObject* o : {*view, *depth})
      if (o) ++Of(o)->refs;
  }
  static void SetSamplers(RenderContext*, int32_t stage, uint32_t first, uint32_t count, DeviceObject* const* objects) {
    s_current->Log("setSamplers %d %u %u%s", stage, first, count, Names(count, objects).c_str());
  }
  static void SetShaderResources(RenderContext*, int32_t stage, uint32_t first, uint32_t count,
                                 DeviceObject* const* objects) {
    s_current->Log("setShaderResources %d %u %u%s", stage, first, count, Names(count, objects).c_str());
  }
  static void SetConstantBuffers(RenderContext*, int32_t stage, uint32_t first, uint32_t count,
                                 DeviceObject* const* objects) {
    s_current->Log("setConstantBuffers %d %u %u%s", stage, first, count, Names(count, objects).c_str());
  }
  static void SetIndexBuffer(RenderContext*, DeviceObject* buffer, uint32_t format, uint32_t offset) {
    s_current->Log("setIndexBuffer %s %u %u", NameOf(buffer).c_str(), format, offset);
  }
  static void SetVertexBuffers(RenderContext*, uint32_t first, uint32_t count, DeviceObject* const* buffers,
                               const uint32_t* strides, const uint32_t* offsets) {
    // Built as a string and added directly, so it is not subject to Log's length limit. Slot 0
    // with a 256-byte buffer, stride 32 and offset 0 gives "setVertexBuffers 0 1 buffer 256/32/0".
    std::string text = "setVertexBuffers " + std::to_string(first) + " " + std::to_string(count);
    for (uint32_t i = 0; i < count; ++i)
      text += " " + NameOf(buffers[i]) + "/" + std::to_string(strides[i]) + "/" + std::to_string(offsets[i]);
    s_current->calls.push_back(text);
  }
  static void DrawIndexed(RenderContext*, uint32_t count, uint32_t start, int32_t base) {
    s_current->Log("drawIndexed %u %u %d", count, start, base);
  }
  static void DrawIndexedInstanced(RenderContext*, uint32_t count, uint32_t instances, uint32_t start, int32_t base,
                                   uint32_t startInstance) {
    s_current->Log("drawIndexedInstanced %u %u %u %d %u", count, instances, start, base, startInstance);
  }
  static void ClearRenderTargetView(RenderContext*, DeviceObject* view, const float* c) {
    s_current->Log("clearRenderTargetView %s %g %g %g %g", NameOf(view).c_str(), static_cast<double>(c[0]),
                   static_cast<double>(c[1]), static_cast<double>(c[2]), static_cast<double>(c[3]));
  }
  static void ClearDepthStencilView(RenderContext*, DeviceObject* view, uint32_t flags, float depth, uint8_t stencil) {
    s_current->Log("clearDepthStencilView %s %u %g %u", NameOf(view).c_str(), flags, static_cast<double>(depth),
                   stencil);
  }
  static void ResolveSubresource(RenderContext*, DeviceObject* to, DeviceObject* from, uint32_t format) {
    s_current->Log("resolve %s to %s format %u", NameOf(from).c_str(), NameOf(to).c_str(), format);
  }
  static int32_t BeginResourceRendering(RenderDevice*, void* handle, uint32_t flags) {
    // Expects a handle from GetObjectHandle; any other non-null pointer would be misread as an
    // object.
    s_current->Log("beginResourceRendering %s %u", NameOf(static_cast<DeviceObject*>(handle)).c_str(), flags);
    return RENDER_OK;
  }
  static int32_t EndResourceRendering(RenderDevice*, void* handle, uint32_t flags) {
    s_current->Log("endResourceRendering %s %u", NameOf(static_cast<DeviceObject*>(handle)).c_str(), flags);
    return RENDER_OK;
  }
  // The list object is empty: the calls it stands for are already in the log, at the place where
  // they were recorded.
  static int32_t FinishCommandList(RenderContext*, int32_t restore, DeviceObject** out) {
    s_current->Log("finishCommandList %d", restore);
    *out = &s_current->NewObject("command list")->base;
    return RENDER_OK;
  }

  static int32_t GetFullscreenState(RenderSwapChain*, int32_t* fullscreen) {
    s_current->Log("getFullscreenState");
    *fullscreen = s_current->fullscreen;
    return RENDER_OK;
  }
  static int32_t SetFullscreenState(RenderSwapChain*, int32_t fullscreen) {
    s_current->Log("setFullscreenState %d", fullscreen);
    // Kept so that a later getFullscreenState reports the change.
    s_current->fullscreen = fullscreen;
    return RENDER_OK;
  }
  // Makes a new object on each call, whatever the index, with one reference for the caller. It is
  // never the back buffer that Install placed in the record, though both have the same name.
  static int32_t GetBuffer(RenderSwapChain*, uint32_t index, DeviceObject** out) {
    s_current->Log("getBuffer %u", index);
    *out = &s_current->NewObject("back buffer")->base;
    return RENDER_OK;
  }
  static void ReleaseSwapChain(RenderSwapChain*) { s_current->Log("release swap chain"); }

  static int32_t CreateSwapChain(RenderFactory*, RenderDevice*, const RenderSwapChainDesc* d, RenderSwapChain** out) {
    s_current->Log("createSwapChain %ux%u refresh %u/%u format %u samples %u usage 0x%x buffers %u windowed %d effect %u flags %u",
                   d->width, d->height, d->refreshNumerator, d->refreshDenominator, d->format, d->sampleCount,
                   d->bufferUsage, d->bufferCount, d->windowed, d->swapEffect, d->flags);
    // On failure the caller's pointer is left as it was, unlike CreateBuffer, which sets it to
    // null.
    if (s_current->createSwapChainResult < 0) return s_current->createSwapChainResult;
    *out = &s_current->chain_;
    return RENDER_OK;
  }
  static int32_t MakeWindowAssociation(RenderFactory*, void*, uint32_t flags) {
    s_current->Log("makeWindowAssociation %u", flags);
    return s_current->makeWindowAssociationResult;
  }

  // All these tables are filled by position, so their order must match the structs in
  // render_device.h. Release and AddRef share a signature, as do the two getters, so swapping them
  // would still compile and call the wrong one.
  static constexpr DeviceObjectFunctions kObject = {&Release, &AddRef, &ByteWidth, &ViewFormat};
  static constexpr RenderDeviceFunctions kDevice = {
      &CreateBuffer,    &CreateRasterizerState,  &CreateEventQuery,       &CreateDeferredContext,
      &GetObjectHandle, &SetResourceHint,        &BeginResourceRendering, &EndResourceRendering,
      &CreateTexture2D, &CreateRenderTargetView,
      &CreateDepthStencilView, &CreateShaderResourceView};
  // The same care applies here: samplers, shader resources and constant buffers have identical
  // signatures, and so do unmap, end and generate mips.
  static constexpr RenderContextFunctions kContext = {&Map,          &Unmap,        &Flush,     &End,
                                                      &GetData,      &ReleaseContext, &CopyResource, &GenerateMips,
                                                      &SetShader,    &SetInputLayout, &SetTopology,
                                                      &SetRasterizerState, &SetDepthStencilState, &SetBlendState,
                                                      &SetViewport, &SetScissor, &SetRenderTargets, &GetRenderTargets,
                                                      &SetSamplers, &SetShaderResources, &SetConstantBuffers,
                                                      &SetIndexBuffer, &SetVertexBuffers, &DrawIndexed,
                                                      &DrawIndexedInstanced, &ClearRenderTargetView,
                                                      &ClearDepthStencilView, &FinishCommandList,
                                                      &ResolveSubresource};
  static constexpr RenderSwapChainFunctions kSwapChain = {&GetFullscreenState, &SetFullscreenState, &GetBuffer,
                                                          &ReleaseSwapChain};
  static constexpr RenderFactoryFunctions kFactory = {&CreateSwapChain, &MakeWindowAssociation};

  RenderDevice device_;
  RenderContext context_;
  RenderFactory factory_;
  // The single swap chain: Install and each successful CreateSwapChain hand out this same address.
  RenderSwapChain chain_;
  int window_ = 0;
  std::vector<std::unique_ptr<Object>> objects_;
};

// Being inline, the pointer is one shared variable even when several sources of a test program
// include this header.
inline FakeRenderDevice* FakeRenderDevice::s_current = nullptr;
