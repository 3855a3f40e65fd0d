// HUD elements from scripts: the three creating functions, the field table with its
// enumerated, colour and flag rows, and the element methods.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/print.h"
#include "core/strings.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_script_messages.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_builtin.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Lets scripts create HUD elements, read and write their fields, and call methods on them. Field
// access is driven by one table: its row number is registered with the script system and later
// selects the offset, kind and bits to read or write. Methods first resolve the script reference
// to a live element, then check their arguments, and mostly change the record only once the checks
// have passed. Methods that switch an element's content clear the old content before they store
// the new. The over-time methods record a start value and a start time beside the end value held
// in the ordinary field.
constexpr uint32_t kHudClass = SOC_HUDELEM;

// ---------------------------------------------------------------- fields

enum FieldKind : uint8_t { FK_FLOAT, FK_INT, FK_ENUM, FK_COLOR, FK_ALPHA, FK_LABEL, FK_FLAG };

// One row describes one script field. Several rows may share a word or a colour, so a write must
// touch only its own bits or bytes.
struct HudField {
  const char* name;
  uint32_t canonicalId;
  size_t offset;  // in the element record
  FieldKind kind;
  int32_t mask;   // enumerated rows: the bits after the shift; flag rows: the bit
  int32_t shift;
  const char* const* values;
  int32_t valueCount;
};

// In these name lists the position is the number stored in the element, so reordering a list
// changes the meaning of stored values. The lengths are repeated by hand in kFields.
const char* const kFonts[] = {"default", "bigfixed", "smallfixed", "objective", "big", "small", "hudbig", "hudsmall"};
const char* const kAlignX[] = {"left", "center", "right"};
const char* const kAlignY[] = {"top", "middle", "bottom"};
const char* const kHorz[] = {"subleft",          "left",          "center",          "right",
                             "fullscreen",       "noscale",       "alignto640",      "center_safearea",
                             "left_adjustable",  "center_adjustable", "right_adjustable", "onlyscale"};
const char* const kVert[] = {"subtop",          "top",           "middle",           "bottom",
                             "fullscreen",      "noscale",       "alignto480",       "center_safearea",
                             "top_adjustable",  "middle_adjustable", "bottom_adjustable", "onlyscale"};

// Both macros give offsets from the start of the whole record, so At can reach the client-visible
// block and the words behind it in the same way.
#define ELEM(field) offsetof(hudelem, elem) + offsetof(HudElemState, field)
#define REC(field) offsetof(hudelem, field)

// The row order is the field index used by G_ReadHudElemField and G_WriteHudElemField. Alignments
// are packed in pairs: alignx "right" (2 << 2) with aligny "bottom" (2) gives 10 in alignOrigin,
// while alignScreen uses four bits for each direction.
const HudField kFields[] = {
    {"x", 0x2db, ELEM(x), FK_FLOAT, 0, 0, nullptr, 0},
    {"y", 0x2dc, ELEM(y), FK_FLOAT, 0, 0, nullptr, 0},
    {"z", 0x2dd, ELEM(z), FK_FLOAT, 0, 0, nullptr, 0},
    {"fontscale", 0xde, ELEM(fontScale), FK_FLOAT, 0, 0, nullptr, 0},
    {"font", 0xdd, ELEM(font), FK_ENUM, -1, 0, kFonts, 8},
    {"alignx", 0x20, ELEM(alignOrigin), FK_ENUM, 3, 2, kAlignX, 3},
    {"aligny", 0x21, ELEM(alignOrigin), FK_ENUM, 3, 0, kAlignY, 3},
    {"horzalign", 0x11b, ELEM(alignScreen), FK_ENUM, 0xf, 4, kHorz, 12},
    {"vertalign", 0x2c0, ELEM(alignScreen), FK_ENUM, 0xf, 0, kVert, 12},
    {"color", 0x67, ELEM(color), FK_COLOR, 0, 0, nullptr, 0},
    {"alpha", 0x28, ELEM(color), FK_ALPHA, 0, 0, nullptr, 0},
    {"label", 0x148, ELEM(label), FK_LABEL, 0, 0, nullptr, 0},
    {"sort", 0x21a, ELEM(sort), FK_FLOAT, 0, 0, nullptr, 0},
    {"foreground", 0xe5, ELEM(flags), FK_FLAG, HUDF_FOREGROUND, 0, nullptr, 0},
    {"lowresbackground", 0x160, ELEM(flags), FK_FLAG, HUDF_LOWRES_BACKGROUND, 0, nullptr, 0},
    {"hidewhendead", 0x113, ELEM(flags), FK_FLAG, HUDF_HIDE_WHEN_DEAD, 0, nullptr, 0},
    {"hidewheninmenu", 0x116, ELEM(flags), FK_FLAG, HUDF_HIDE_WHEN_IN_MENU, 0, nullptr, 0},
    {"glowcolor", 0xf5, ELEM(glowColor), FK_COLOR, 0, 0, nullptr, 0},
    {"glowalpha", 0xf4, ELEM(glowColor), FK_ALPHA, 0, 0, nullptr, 0},
    {"archived", 0x35, REC(archived), FK_INT, 0, 0, nullptr, 0},
    {"showinkillcam", 0x111, REC(showInKillcam), FK_INT, 0, 0, nullptr, 0},
    {"hidein3rdperson", 0x112, ELEM(flags), FK_FLAG, HUDF_HIDE_IN_3RD_PERSON, 0, nullptr, 0},
    {"enablehudlighting", 0x115, ELEM(flags), FK_FLAG, HUDF_HUD_LIGHTING, 0, nullptr, 0},
};
static_assert(sizeof(kFields) / sizeof(kFields[0]) == 23);

template <typename T>
T& At(hudelem* e, size_t offset) {
  // Nothing checks the type here: T must match what the row's offset points at, and colours are
  // reached as single bytes.
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(e) + offset);
}

// Integers are accepted wherever a float is wanted. On another type `out` is left untouched and
// the caller raises the error.
bool NumberOf(const ScrValue* v, float* out) {
  if (v->type == SCR_FLOAT) *out = v->u.floatValue;
  else if (v->type == SCR_INTEGER) *out = static_cast<float>(v->u.intValue);
  else return false;
  return true;
}

uint8_t ColorByte(float c) {
  // Clamps first, then rounds to the nearest byte: 0.5 becomes floor(128.0) = 128, which reads
  // back as about 0.502 and not exactly 0.5.
  c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
  return static_cast<uint8_t>(std::floor(c * 255.0f + 0.5f));
}

void WriteEnum(hudelem* e, const HudField& f, const ScrValue* v) {
  // A value that is no string leaves `text` null and goes straight to the error below, where it is
  // printed as an empty name.
  const char* text = v->type == SCR_STRING || v->type == SCR_ISTRING ? ScrStr_ToText(v->u.stringValue) : nullptr;
  if (text) {
    for (int32_t i = 0; i < f.valueCount; ++i) {
      if (I_CompareNoCase(text, f.values[i]) != 0) continue;
      int32_t& word = At<int32_t>(e, f.offset);
      const uint32_t mask = static_cast<uint32_t>(f.mask) << f.shift;
      // Only the row's own bits are replaced. With alignOrigin at 10 (right, bottom), writing
      // alignx "center" clears the mask 12 and adds 1 << 2, giving 6, so the bottom alignment
      // stays.
      word = static_cast<int32_t>((static_cast<uint32_t>(word) & ~mask) | (static_cast<uint32_t>(i) << f.shift));
      return;
    }
  }
  // The error carries no text; the reason goes to the console first.
  char message[2048];
  int32_t length = std::snprintf(message, sizeof(message),
                                 "\"%s\" is not a valid value for hudelem field \"%s\"\nShould be one of:",
                                 text ? text : "", f.name);
  // snprintf returns the length it wanted to write, which can pass the buffer's end. Testing
  // `length` before each append keeps the remaining size from wrapping below zero.
  for (int32_t i = 0; i < f.valueCount && length >= 0 && length < 2047; ++i)
    length += std::snprintf(message + length, sizeof(message) - static_cast<size_t>(length), " %s", f.values[i]);
  message[2047] = 0;
  Com_PrintToChannel(CON_CHANNEL_SCRIPT, "%s\n", message);
  Scr_RaiseError();
}

// A value of the wrong type raises a script error and leaves the field as it was.
void WriteField(hudelem* e, const HudField& f, const ScrValue* v) {
  float number = 0.0f;
  switch (f.kind) {
    case FK_FLOAT:
      if (!NumberOf(v, &number)) return Scr_RaiseError();
      // Font scale shares the float kind with the other rows, so it is picked out by its offset.
      // The negated test refuses NaN as well as values outside the range.
      if (f.offset == ELEM(fontScale) && !(number > 0.0f && number <= 6.4f)) return Scr_RaiseError();
      At<float>(e, f.offset) = number;
      return;
    case FK_INT:
      if (v->type != SCR_INTEGER) return Scr_RaiseError();
      // The integer is stored as given; the per-frame copy only asks whether it is nonzero.
      At<int32_t>(e, f.offset) = v->u.intValue;
      return;
    case FK_ENUM: return WriteEnum(e, f, v);
    case FK_COLOR: {
      if (v->type != SCR_VECTOR) return Scr_RaiseError();
      uint8_t* c = &At<uint8_t>(e, f.offset);
      // Three bytes only: the fourth is the alpha, which has its own row and must survive a colour
      // write.
      for (int32_t i = 0; i < 3; ++i) c[i] = ColorByte(v->u.vectorValue[i]);
      return;
    }
    case FK_ALPHA:
      if (!NumberOf(v, &number)) return Scr_RaiseError();
      (&At<uint8_t>(e, f.offset))[3] = ColorByte(number);
      return;
    case FK_LABEL:
      if (v->type != SCR_ISTRING) return Scr_RaiseError();
      // The element stores an index for the localized string and not the text itself, which is why
      // a label cannot be read back in ReadField.
      At<int32_t>(e, f.offset) = G_LocalizedStringIndex(ScrStr_ToText(v->u.stringValue));
      return;
    case FK_FLAG: {
      if (v->type != SCR_INTEGER) return Scr_RaiseError();
      int32_t& word = At<int32_t>(e, f.offset);
      // Any nonzero integer sets the bit. The other flags in the shared word are kept.
      word = v->u.intValue ? (word | f.mask) : (word & ~f.mask);
      return;
    }
  }
}

void ReadField(hudelem* e, const HudField& f, ScrValue* out) {
  switch (f.kind) {
    case FK_FLOAT: *out = Scr_MakeFloat(At<float>(e, f.offset)); return;
    case FK_INT: *out = Scr_MakeInt(At<int32_t>(e, f.offset)); return;
    case FK_ENUM: {
      const uint32_t word = static_cast<uint32_t>(At<int32_t>(e, f.offset));
      // The word is taken as unsigned so that the shift brings in zeros. An alignOrigin of 6 read
      // as alignx gives (6 >> 2) & 3 = 1, "center".
      const uint32_t index = (word >> f.shift) & static_cast<uint32_t>(f.mask);
      // The bits can hold more than the list names, such as 3 in a two-bit alignment with three
      // names. Such a value reads as undefined instead of running past the list.
      if (index >= static_cast<uint32_t>(f.valueCount)) {
        *out = Scr_MakeUndefined();
        return;
      }
      *out = Scr_MakeString(ScrStr_FromText(f.values[index], 0));
      return;
    }
    case FK_COLOR: {
      const uint8_t* c = &At<uint8_t>(e, f.offset);
      *out = Scr_MakeVectorValue(Scr_AllocVector(c[0] * (1.0f / 255.0f), c[1] * (1.0f / 255.0f), c[2] * (1.0f / 255.0f)));
      return;
    }
    case FK_ALPHA: *out = Scr_MakeFloat((&At<uint8_t>(e, f.offset))[3] * (1.0f / 255.0f)); return;
    case FK_LABEL: Scr_RaiseError(); return;
    case FK_FLAG: *out = Scr_MakeInt((At<int32_t>(e, f.offset) & f.mask) ? 1 : 0); return;
  }
}

// ---------------------------------------------------------------- methods

hudelem* Self(uint32_t ref) {
  // A reference carries the class in its high 16 bits and the slot in the low 16. A freed slot is
  // refused too; the error is already raised when null comes back, so callers simply return.
  const uint32_t slot = ref & 0xFFFFu;
  if ((ref >> 16) != kHudClass || slot >= static_cast<uint32_t>(HUDELEM_COUNT) ||
      g_hudelems[slot].elem.type == HUD_FREE) {
    Scr_RaiseError();
    return nullptr;
  }
  return &g_hudelems[slot];
}

// Returning false lets checks be chained as `condition || Fail()`, with the error raised at the
// first one that does not hold.
bool Fail() {
  Scr_RaiseError();
  return false;
}

bool ArgNumber(int32_t i, float* out) {
  const int32_t type = Scr_ArgType(i);
  if (type != SCR_FLOAT && type != SCR_INTEGER) return Fail();
  *out = Scr_ArgFloat(i);
  return true;
}

bool ArgIntAtLeastZero(int32_t i, int32_t* out) {
  // Unlike ArgNumber this takes no floats. Zero passes; a negative number raises the error.
  if (Scr_ArgType(i) != SCR_INTEGER) return Fail();
  *out = Scr_ArgInt(i);
  return *out >= 0 || Fail();
}

int32_t CeilMs(float seconds) { return static_cast<int32_t>(std::ceil(seconds * 1000.0f)); }
int32_t RoundMs(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }

// Seconds for the over-time methods: above 0 and at most a minute.
bool OverTimeSeconds(int32_t i, float* out) {
  if (!ArgNumber(i, out)) return false;
  // Written so that NaN fails as well. The upper bound keeps durations at 60000 ms or less.
  return (*out > 0.0f && *out <= 60.0f) || Fail();
}

// Clears what belongs to the shown content and its size change. Position, alignment, font,
// colours, flags and label stay, so a script may set those before or after choosing the content.
void ClearContent(HudElemState* e) {
  e->width = e->height = e->material = 0;
  e->widthFrom = e->heightFrom = e->scaleStart = e->scaleDuration = 0;
  e->xFrom = e->yFrom = 0.0f;
  e->alignOriginFrom = e->alignScreenFrom = 0;
  e->time = e->duration = 0;
  e->value = 0.0f;
  e->text = 0;
}

// Must run before the new content is stored, since it zeroes the time, value, text, material and
// size fields.
void SetContentType(HudElemState* e, int32_t type) {
  ClearContent(e);
  e->type = type;
}

gentity* ArgEntity(int32_t i) {
  if (Scr_ArgType(i) != SCR_OBJECT) {
    Scr_RaiseError();
    return nullptr;
  }
  const uint32_t ref = Scr_ArgEntityRef(i);
  // Checks the reference's class and range only. Whether the entity is a client is left to the
  // callers that need one.
  if ((ref >> 16) != SOC_ENTITY || (ref & 0xFFFFu) >= static_cast<uint32_t>(ENTITY_COUNT)) {
    Scr_RaiseError();
    return nullptr;
  }
  return &g_entities[ref & 0xFFFFu];
}

bool ArgCountIs(int32_t a, int32_t b = -1) {
  const int32_t n = Scr_ArgCount();
  // The default of -1 for `b` can match no argument count, so a call with one number accepts
  // exactly that count.
  return n == a || n == b || Fail();
}

// Timer kinds: kind, whether ms must be above 0, whether the level time is added.
void SetTimer(uint32_t ref, int32_t kind, bool positive, bool fromNow) {
  hudelem* e = Self(ref);
  float seconds;
  if (!e || !ArgCountIs(1) || !ArgNumber(0, &seconds)) return;
  const int32_t ms = CeilMs(seconds);
  if (positive && ms <= 0) return Scr_RaiseError();
  SetContentType(&e->elem, kind);
  // At level time 20000, 2.5 seconds is stored as the moment 22500 with `fromNow`, and as the
  // plain length 2500 without it.
  e->elem.time = fromNow ? level.time + ms : ms;
}

void SetClockKind(uint32_t ref, int32_t kind, bool positive) {
  hudelem* e = Self(ref);
  float seconds, periodSeconds;
  if (!e || !ArgCountIs(3, 5) || !ArgNumber(0, &seconds) || !ArgNumber(1, &periodSeconds)) return;
  const int32_t ms = CeilMs(seconds);
  if (positive && ms <= 0) return Scr_RaiseError();
  const int32_t period = CeilMs(periodSeconds);
  if (period <= 0) return Scr_RaiseError();
  if (Scr_ArgType(2) != SCR_STRING) return Scr_RaiseError();
  const char* material = Scr_ArgText(2);
  int32_t width = 0, height = 0;
  // Width and height come as a pair or not at all; with three arguments both stay 0.
  if (Scr_ArgCount() == 5 && (!ArgIntAtLeastZero(3, &width) || !ArgIntAtLeastZero(4, &height))) return;
  // Comes after the last argument check, so a bad call leaves the element's old content in place.
  SetContentType(&e->elem, kind);
  // The end moment is absolute, while the period below stays a plain length in milliseconds.
  e->elem.time = level.time + ms;
  e->elem.duration = period;
  e->elem.material = G_MaterialIndex(material);
  e->elem.width = width;
  e->elem.height = height;
}

// Raises a script error for an element that is not a world marker, so the marker methods need no
// error path of their own.
bool IsMarker(const hudelem* e) { return e->elem.type == HUD_WORLD_MARKER || Fail(); }

void ReturnElement(hudelem* e) { Scr_ReturnEntityRef(G_HudElemSlot(e), kHudClass); }

}  // namespace

// ---------------------------------------------------------------- field entry points

void G_RegisterHudElemFields() {
  // The row number passed last is the index into kFields, so registration and the table must stay
  // in the same order.
  for (int32_t row = 0; row < static_cast<int32_t>(std::size(kFields)); ++row)
    Scr_AddClassField(kHudClass, ScrStr_FromTextUser1(kFields[row].name), kFields[row].canonicalId, row);
}

void G_ReadHudElemField(int32_t index, int32_t field, ScrValue* out) {
  *out = Scr_MakeUndefined();
  // Bad indices read as undefined, because `out` was set beforehand. The write below ignores them
  // without an error.
  if (index < 0 || index >= HUDELEM_COUNT || field < 0 || field >= static_cast<int32_t>(std::size(kFields))) return;
  ReadField(&g_hudelems[index], kFields[field], out);
}

void G_WriteHudElemField(int32_t index, int32_t field, const ScrValue* value) {
  if (index < 0 || index >= HUDELEM_COUNT || field < 0 || field >= static_cast<int32_t>(std::size(kFields))) return;
  WriteField(&g_hudelems[index], kFields[field], value);
}

// ---------------------------------------------------------------- functions

// The new element for every client and team.
void GScr_Function196() {
  hudelem* e = G_AllocHudElem(HUDELEM_ALL_CLIENTS, 0);
  if (!e) return Scr_RaiseError();
  ReturnElement(e);
}

// The new element of one client.
void GScr_Function197() {
  gentity* ent = ArgEntity(0);
  if (!ent) return;
  // The owner is matched against client numbers in the per-frame copy, so an entity without a
  // client is refused.
  if (!ent->gameClient) return Scr_RaiseError();
  hudelem* e = G_AllocHudElem(G_EntityNumber(ent), 0);
  if (!e) return Scr_RaiseError();
  ReturnElement(e);
}

// The new element of one team.
void GScr_Function198() {
  // An unknown team name shows up only as a raised error count, so the count is compared before a
  // slot is taken; otherwise a failed call would use up an element.
  const uint32_t errors = Scr_GetScriptErrorCount();
  const int32_t team = G_TeamFromScriptString(Scr_ArgStringId(0));
  if (Scr_GetScriptErrorCount() != errors) return;
  hudelem* e = G_AllocHudElem(HUDELEM_ALL_CLIENTS, team);
  if (!e) return Scr_RaiseError();
  ReturnElement(e);
}

// ---------------------------------------------------------------- methods

void setText(uint32_t ref) {
  hudelem* e = Self(ref);
  if (!e) return;
  char message[1024];
  const uint32_t errors = Scr_GetScriptErrorCount();
  G_BuildMessageFromScriptArgs(0, Scr_ArgCount() - 1, message, sizeof(message));
  // The message builder reports failure through the error count as well. Leaving here keeps the
  // old content.
  if (Scr_GetScriptErrorCount() != errors) return;
  SetContentType(&e->elem, HUD_TEXT);
  e->elem.text = G_LocalizedStringIndex(message);
  // Setting text also turns the foreground flag on. A script that does not want it must clear the
  // `foreground` field after this call.
  e->elem.flags |= HUDF_FOREGROUND;
}

void setMaterial(uint32_t ref) {
  hudelem* e = Self(ref);
  if (!e || !ArgCountIs(1, 3)) return;
  if (Scr_ArgType(0) != SCR_STRING) return Scr_RaiseError();
  const char* name = Scr_ArgText(0);
  // An empty material name is an error and does not clear the element.
  if (!name || !*name) return Scr_RaiseError();
  int32_t width = 0, height = 0;
  if (Scr_ArgCount() == 3 && (!ArgIntAtLeastZero(1, &width) || !ArgIntAtLeastZero(2, &height))) return;
  SetContentType(&e->elem, HUD_MATERIAL);
  e->elem.material = G_MaterialIndex(name);
  e->elem.width = width;
  e->elem.height = height;
}

void setTargetEnt(uint32_t ref) {
  hudelem* e = Self(ref);
  // The argument is looked at only when the element itself is good, so a bad reference does not
  // raise a second error.
  gentity* target = e ? ArgEntity(0) : nullptr;
  if (!target) return;
  e->elem.targetEntity = G_EntityNumber(target);
  // The target's never-sent bit is dropped here, and clearTargetEnt does not put it back.
  target->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
}

void clearTargetEnt(uint32_t ref) {
  if (hudelem* e = Self(ref)) e->elem.targetEntity = NoEntityNumber;
}

// Kinds 5, 6, 8 and 9 store an end moment, 7 and 10 a fixed length. Kinds 6 and 9 also accept zero
// or negative times, which place the moment at or before now.
void setTimerKind5(uint32_t ref) { SetTimer(ref, 5, true, true); }
void setTimerKind6(uint32_t ref) { SetTimer(ref, 6, false, true); }
void setTimerKind7(uint32_t ref) { SetTimer(ref, 7, true, false); }
void setTimerKind8(uint32_t ref) { SetTimer(ref, 8, true, true); }
void setTimerKind9(uint32_t ref) { SetTimer(ref, 9, false, true); }
void setTimerKind10(uint32_t ref) { SetTimer(ref, 10, true, false); }
void setClock(uint32_t ref) { SetClockKind(ref, HUD_CLOCK, true); }
// Counting up may start from a moment that is now or already past, so its time need not be
// positive. The period still must be.
void setClockUp(uint32_t ref) { SetClockKind(ref, HUD_CLOCK_UP, false); }

void setValue(uint32_t ref) {
  hudelem* e = Self(ref);
  float value;
  if (!e || !ArgNumber(0, &value)) return;
  SetContentType(&e->elem, HUD_VALUE);
  e->elem.value = value;
}

void setWorldMarker(uint32_t ref) {
  hudelem* e = Self(ref);
  if (!e) return;
  if (Scr_ArgType(0) != SCR_INTEGER) return Scr_RaiseError();
  const int32_t value = Scr_ArgInt(0);
  // The type is set directly and not through SetContentType, so the other content fields, such as
  // material and size, keep their values.
  e->elem.type = HUD_WORLD_MARKER;
  e->elem.value = static_cast<float>(value);
  int32_t& flags = e->elem.flags;
  flags = value > 0 ? (flags | HUDF_MARKER_POSITIVE) : (flags & ~HUDF_MARKER_POSITIVE);
  const int32_t bits[] = {HUDF_MARKER_8, HUDF_MARKER_10, HUDF_MARKER_400};
  // An omitted argument leaves its flag unchanged. Arguments (5, 1, 0) set the positive flag and
  // MARKER_8, clear MARKER_10 and do not touch MARKER_400.
  for (int32_t i = 1; i < Scr_ArgCount() && i <= 3; ++i)
    flags = Scr_ArgInt(i) ? (flags | bits[i - 1]) : (flags & ~bits[i - 1]);
}

void setMarkerFlag20(uint32_t ref) {
  hudelem* e = Self(ref);
  if (e && IsMarker(e)) e->elem.flags |= HUDF_MARKER_20;
}
void clearMarkerFlag20(uint32_t ref) {
  hudelem* e = Self(ref);
  if (e && IsMarker(e)) e->elem.flags &= ~HUDF_MARKER_20;
}
void setMarkerFlag40(uint32_t ref) {
  hudelem* e = Self(ref);
  // No method here clears this flag alone; resetHudElem does so by zeroing the flags word.
  if (e && IsMarker(e)) e->elem.flags |= HUDF_MARKER_40;
}

void fadeOverTime(uint32_t ref) {
  hudelem* e = Self(ref);
  float seconds;
  if (!e || !OverTimeSeconds(0, &seconds)) return;
  uint8_t shown[4];
  // The fade starts from the colour shown at this moment, so a fade begun during another does not
  // jump. This has to be worked out before the start time and duration are overwritten.
  BG_LerpHudElemColor(&e->elem, level.time, shown);
  std::memcpy(e->elem.colorFrom, shown, sizeof(shown));
  e->elem.fadeStart = level.time;
  e->elem.fadeDuration = RoundMs(seconds);
}

void scaleOverTime(uint32_t ref) {
  hudelem* e = Self(ref);
  float seconds;
  if (!e || !ArgCountIs(3) || !OverTimeSeconds(0, &seconds)) return;
  if (Scr_ArgType(1) != SCR_INTEGER || Scr_ArgType(2) != SCR_INTEGER) return Scr_RaiseError();
  // The old size is saved before the new one replaces it; in the other order both ends of the
  // change would be equal.
  e->elem.widthFrom = e->elem.width;
  e->elem.heightFrom = e->elem.height;
  e->elem.width = Scr_ArgInt(1);
  e->elem.height = Scr_ArgInt(2);
  e->elem.scaleStart = level.time;
  e->elem.scaleDuration = RoundMs(seconds);
}

void moveOverTime(uint32_t ref) {
  hudelem* e = Self(ref);
  float seconds;
  if (!e || !OverTimeSeconds(0, &seconds)) return;
  // Keeps the present place and alignment as the start. The end is whatever x, y and the
  // alignments hold later, so a script sets them after this call; set before it, start and end
  // would be the same.
  e->elem.xFrom = e->elem.x;
  e->elem.yFrom = e->elem.y;
  e->elem.alignOriginFrom = e->elem.alignOrigin;
  e->elem.alignScreenFrom = e->elem.alignScreen;
  e->elem.moveStart = level.time;
  e->elem.moveDuration = RoundMs(seconds);
}

void resetHudElem(uint32_t ref) {
  // The slot, owner and team are kept, so the script's reference stays valid, but archived and
  // showInKillcam go back to 1.
  if (hudelem* e = Self(ref)) G_ResetHudElem(e);
}

void destroy(uint32_t ref) {
  if (hudelem* e = Self(ref)) G_FreeHudElem(e);
}

void setPulseFx(uint32_t ref) {
  hudelem* e = Self(ref);
  int32_t letter, decayStart, decay;
  if (!e || !ArgCountIs(3) || !ArgIntAtLeastZero(0, &letter) || !ArgIntAtLeastZero(1, &decayStart) ||
      !ArgIntAtLeastZero(2, &decay))
    return;
  e->elem.pulseStart = level.time;
  e->elem.pulseLetterTime = letter;
  e->elem.pulseDecayStart = decayStart;
  e->elem.pulseDecayDuration = decay;
  if (e->owner == HUDELEM_ALL_CLIENTS) {
    // Elements for all clients take sequence numbers 16 to 31 from one level-wide counter: after
    // 15 it wraps to 0, giving 16.
    level.hudPulseCounter = (level.hudPulseCounter + 1) % 16;
    e->elem.pulseSequence = level.hudPulseCounter + 16;
    return;
  }
  // An owner that has no client ends the method below with the pulse times stored but the sequence
  // number unchanged.
  GameClient* client = e->owner >= 0 && e->owner < ENTITY_CLIENT_COUNT ? g_entities[e->owner].gameClient : nullptr;
  if (!client) return;
  int32_t& counter = client->frame.hudPulseCounter;
  counter = (counter + 1) % 16;
  // A client's own counter runs from 1 to 15. Zero is skipped because it is the value of an
  // element that has not pulsed, and staying below 16 avoids the numbers of the shared elements.
  if (counter == 0) counter = 1;
  e->elem.pulseSequence = counter;
}

void setPlayerNameString(uint32_t ref) {
  hudelem* e = Self(ref);
  gentity* ent = e ? ArgEntity(0) : nullptr;
  // An entity that is no client is ignored without a script error, and the element keeps its
  // content.
  if (!ent || !ent->gameClient) return;
  SetContentType(&e->elem, HUD_PLAYER_NAME);
  e->elem.value = static_cast<float>(G_EntityNumber(ent));
}

void changeFontScaleOverTime(uint32_t ref) {
  hudelem* e = Self(ref);
  float seconds;
  if (!e || !OverTimeSeconds(0, &seconds)) return;
  // Starts from the scale in effect now, so a change during a running one continues smoothly. It
  // must be read before the new start time is stored.
  e->elem.fontScaleFrom = BG_LerpHudElemFontScale(&e->elem, level.time);
  e->elem.fontScaleStart = level.time;
  e->elem.fontScaleDuration = RoundMs(seconds);
}

void setMarkerTarget(uint32_t ref) {
  hudelem* e = Self(ref);
  // The element must already have been made a marker by setWorldMarker.
  if (!e || !ArgCountIs(2) || !IsMarker(e)) return;
  gentity* target = ArgEntity(0);
  if (!target) return;
  if (Scr_ArgType(1) != SCR_VECTOR) return Scr_RaiseError();
  float offset[3];
  Scr_ArgVector(1, offset);
  // The vector overwrites the element's own x, y and z, so a position set earlier is lost. Both
  // arguments have been checked by now, so a bad call changes nothing.
  e->elem.x = offset[0];
  e->elem.y = offset[1];
  e->elem.z = offset[2];
  e->elem.flags |= HUDF_MARKER_TARGET;
  e->elem.targetEntity = G_EntityNumber(target);
  target->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
}
