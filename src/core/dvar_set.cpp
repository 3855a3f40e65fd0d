// Typed, text and by-name setters over the checked setter, the by-name queries, value checks
// and saved dvar state.
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"

namespace {
// Both limits leave out the terminator, so the buffers are one byte larger. Longer text is cut,
// not refused.
constexpr int32_t SET_FROM_STRING_MAX = 2047;
constexpr int32_t SET_FROM_TEXT_MAX = 1023;
const char* const EXTERNAL_DESCRIPTION = "External Dvar";

uint8_t ColorByte(float c) {
  // Written as a negation so that NaN, which fails every comparison, also becomes 0. Adding 0.5
  // rounds to the nearest byte: 0.5 gives 128 and 1.0 gives 255.
  if (!(c >= 0.0f)) c = 0.0f;
  if (c > 1.0f) c = 1.0f;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// Non-matching types get the value's text: a string dvar holds it; any other type reads it
// by its own rules (the text's pointer is no value of theirs).
void SetText(const Dvar* dvar, const char* text, DvarSetSource source) {
  if (dvar->type != DVAR_TYPE_STRING) {
    Dvar_SetFromTextWithSource(dvar, text, source);
    return;
  }
  DvarValue value{};
  value.string = text;
  Dvar_SetWithSource(dvar, value, source);
}

// Gives a name that no code registered a string dvar flagged as external. The by-name setters come
// here when their lookup fails, so setting an unknown name creates it.
const Dvar* DefineExternal(const char* name, const char* text) {
  return Dvar_DefineString(name, text, DVAR_EXTERNAL, EXTERNAL_DESCRIPTION);
}

// Reads the number at the start of the text and ignores the rest: "12abc" gives 12, while "abc"
// and null give 0. Values beyond 32 bits stop at the nearest limit instead of wrapping.
int32_t LeadingInt(const char* text) {
  if (!text) return 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Text from outside the process (saved state): only registered dvars, and never one that a
// checked source could not change either.
bool RefusesOutsideText(const Dvar* dvar) {
  // Dvar_LoadState sets values with the internal source, so these refusals have to be made here,
  // before the setter is called.
  if (dvar->flags & (DVAR_READONLY | DVAR_WRITEPROTECTED | DVAR_PRIVATE)) return true;
  if ((dvar->flags & DVAR_CHEAT) && !Dvar_GetCheatPermission()) return true;
  return false;
}

// Writes the length and then the bytes without a terminator. The cut at DVAR_SAVE_STRING_MAX keeps
// each record within what ReadRecordText accepts. The cast is needed because DvarStateIo serves
// reading as well and takes a non-const pointer.
void WriteRecordText(DvarStateIo write, void* context, const char* text) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  if (length > DVAR_SAVE_STRING_MAX) length = DVAR_SAVE_STRING_MAX;
  write(context, 4, &length);
  write(context, length, const_cast<char*>(text));
}

bool ReadRecordText(DvarStateIo read, void* context, int32_t length, char* out) {
  // The length comes from the stream, so it is checked before any byte is stored; out must hold
  // DVAR_SAVE_STRING_MAX + 1 bytes. A length of 0 is valid and gives an empty text.
  if (length < 0 || length > DVAR_SAVE_STRING_MAX) {
    Com_RaiseError(ERR_DROP, "SAVE_STRING_MAX_SIZE exceeded in save game");
    return false;
  }
  read(context, length, out);
  out[length] = 0;
  return true;
}

struct SaveContext {
  DvarStateIo write;
  void* context;
  uint32_t mask;
};
}  // namespace

// The typed setters fill the union member of their own type and send any other dvar through
// SetText. True on an integer dvar is therefore parsed from "1" and not stored as a byte.
void Dvar_SetBoolWithSource(const Dvar* dvar, bool b, DvarSetSource source) {
  if (dvar->type != DVAR_TYPE_BOOL) return SetText(dvar, b ? "1" : "0", source);
  DvarValue value{};
  value.enabled = b;
  Dvar_SetWithSource(dvar, value, source);
}
void Dvar_SetBool(const Dvar* dvar, bool b) { Dvar_SetBoolWithSource(dvar, b, DVAR_SOURCE_INTERNAL); }

void Dvar_SetIntWithSource(const Dvar* dvar, int32_t i, DvarSetSource source) {
  // An enum stores its entry index as an integer, so it shares the direct path.
  if (dvar->type != DVAR_TYPE_INT && dvar->type != DVAR_TYPE_ENUM) return SetText(dvar, va("%i", i), source);
  DvarValue value{};
  value.integer = i;
  Dvar_SetWithSource(dvar, value, source);
}
void Dvar_SetInt(const Dvar* dvar, int32_t i) { Dvar_SetIntWithSource(dvar, i, DVAR_SOURCE_INTERNAL); }

void Dvar_SetFloatWithSource(const Dvar* dvar, float f, DvarSetSource source) {
  // The text form keeps six significant digits, so 0.1234567 reaches a dvar of another type as
  // 0.123457.
  if (dvar->type != DVAR_TYPE_FLOAT) return SetText(dvar, va("%g", f), source);
  DvarValue value{};
  value.value = f;
  Dvar_SetWithSource(dvar, value, source);
}
void Dvar_SetFloat(const Dvar* dvar, float f) { Dvar_SetFloatWithSource(dvar, f, DVAR_SOURCE_INTERNAL); }

void Dvar_SetVec3WithSource(const Dvar* dvar, float x, float y, float z, DvarSetSource source) {
  if (dvar->type != DVAR_TYPE_FLOAT_3 && dvar->type != DVAR_TYPE_FLOAT_3_COLOR)
    return SetText(dvar, va("%g %g %g", x, y, z), source);
  DvarValue value{};
  value.vector[0] = x;
  value.vector[1] = y;
  value.vector[2] = z;
  Dvar_SetWithSource(dvar, value, source);
}
void Dvar_SetVec3(const Dvar* dvar, float x, float y, float z) {
  Dvar_SetVec3WithSource(dvar, x, y, z, DVAR_SOURCE_INTERNAL);
}

void Dvar_SetColorWithSource(const Dvar* dvar, float r, float g, float b, float a, DvarSetSource source) {
  if (dvar->type != DVAR_TYPE_COLOR) return SetText(dvar, va("%g %g %g %g", r, g, b, a), source);
  DvarValue value{};
  value.color[0] = ColorByte(r);
  value.color[1] = ColorByte(g);
  value.color[2] = ColorByte(b);
  value.color[3] = ColorByte(a);
  Dvar_SetWithSource(dvar, value, source);
}
void Dvar_SetColor(const Dvar* dvar, float r, float g, float b, float a) {
  Dvar_SetColorWithSource(dvar, r, g, b, a, DVAR_SOURCE_INTERNAL);
}

// Null counts as an empty text. The string value points into the local buffer, so that pointer is
// valid only during the Dvar_SetWithSource call.
void Dvar_SetFromString(const Dvar* dvar, const char* text) {
  char cut[SET_FROM_STRING_MAX + 1];
  I_CopyTerminated(cut, text ? text : "", sizeof(cut));
  DvarValue value{};
  if (dvar->type == DVAR_TYPE_STRING)
    value.string = cut;
  else
    value.integer = Dvar_StringToEnum(&dvar->domain, cut);
  Dvar_SetWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
}

void Dvar_SetFromTextWithSource(const Dvar* dvar, const char* text, DvarSetSource source) {
  char cut[SET_FROM_TEXT_MAX + 1];
  I_CopyTerminated(cut, text ? text : "", sizeof(cut));
  DvarValue value = Dvar_StringToValue(static_cast<DvarType>(dvar->type), dvar->domain, cut);
  // Text that names no entry sends the enum to its reset value instead of leaving the current one.
  // The reset still passes through the setter with the caller's source. The list of valid values
  // is printed only if the message itself was.
  if (dvar->type == DVAR_TYPE_ENUM && value.integer == DVAR_INVALID_ENUM_INDEX) {
    if (Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "'%s' is not a valid value for dvar '%s'\n", cut, dvar->name))
      Dvar_PrintDomain(static_cast<DvarType>(dvar->type), dvar->domain);
    value = dvar->reset;
  }
  Dvar_SetWithSource(dvar, value, source);
}

void Dvar_SetFromText(const Dvar* dvar, const char* text) {
  Dvar_SetFromTextWithSource(dvar, text, DVAR_SOURCE_INTERNAL);
}

// The check is stored before the current value is tested, so it is already in place when a failing
// value is reset. False therefore does not mean that the check was refused: it means the current
// value failed, or that a null check removed the old one.
bool Dvar_SetValueCheck(const Dvar* dvar, DvarValueCheck check) {
  const_cast<Dvar*>(dvar)->valueCheck = check;
  if (!check) return false;
  if (!check(dvar, dvar->current)) {
    Dvar_SetWithSource(dvar, dvar->reset, DVAR_SOURCE_INTERNAL);
    return false;
  }
  return true;
}

void Dvar_SetBoolByName(const char* name, bool value) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar)
    DefineExternal(name, value ? "1" : "0");
  else
    Dvar_SetBool(dvar, value);
}

void Dvar_SetIntByName(const char* name, int32_t value) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar)
    DefineExternal(name, va("%i", value));
  else
    Dvar_SetInt(dvar, value);
}

void Dvar_SetStringByName(const char* name, const char* text) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar)
    DefineExternal(name, text);
  else
    Dvar_SetFromString(dvar, text);
}

// Returns the dvar whether it was found or created, unlike Dvar_SetFromConsole.
const Dvar* Dvar_SetByNameFromSource(const char* name, const char* text, DvarSetSource source) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar) return DefineExternal(name, text);
  Dvar_SetFromTextWithSource(dvar, text, source);
  return dvar;
}

// Returns the dvar only when this call created it. An existing dvar gives null, even though the
// value was handed to the setter, so null is no sign of failure.
const Dvar* Dvar_SetFromConsole(const char* name, const char* text) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar) return DefineExternal(name, text);
  Dvar_SetFromTextWithSource(dvar, text, DVAR_SOURCE_EXTERNAL);
  return nullptr;
}

// Types other than the query's read their current value as text (a string dvar's own text).
namespace {
bool BoolOf(const Dvar* dvar) {
  if (!dvar) return false;
  if (dvar->type == DVAR_TYPE_BOOL) return dvar->current.enabled;
  // Only the leading whole number counts: a string dvar holding "2" is true, but "0.5" and "true"
  // both read as 0 and so are false.
  return LeadingInt(Dvar_CurrentToString(dvar)) != 0;
}

int32_t IntOf(const Dvar* dvar) {
  if (!dvar) return 0;
  // An enum answers with its entry index, not with a number read from the entry's text.
  if (dvar->type == DVAR_TYPE_INT || dvar->type == DVAR_TYPE_ENUM) return dvar->current.integer;
  return LeadingInt(Dvar_CurrentToString(dvar));
}
}  // namespace

bool Dvar_GetBoolByName(const char* name) { return BoolOf(Dvar_Find(name)); }
int32_t Dvar_GetIntByName(const char* name) { return IntOf(Dvar_Find(name)); }
bool Dvar_GetBoolFromHandle(DvarHandle* handle) { return BoolOf(Dvar_FromHandle(handle)); }
int32_t Dvar_GetIntFromHandle(DvarHandle* handle) { return IntOf(Dvar_FromHandle(handle)); }

const char* Dvar_GetStringByName(const char* name) {
  const Dvar* dvar = Dvar_Find(name);
  if (!dvar) return "";
  if (dvar->type == DVAR_TYPE_ENUM) return Dvar_EnumToString(dvar);
  if (dvar->type != DVAR_TYPE_STRING) return Dvar_CurrentToString(dvar);
  // This is the record's own pointer, not a copy.
  return dvar->current.string;
}

const char* Dvar_GetDisplayStringByName(const char* name) {
  const Dvar* dvar = Dvar_Find(name);
  return dvar ? Dvar_CurrentToString(dvar) : "";
}

// The default stands in only for a dvar that does not exist; one with an empty value still returns
// its own text.
const char* Dvar_GetDisplayStringOrDefault(const char* name, const char* defaultText) {
  const Dvar* dvar = Dvar_Find(name);
  return dvar ? Dvar_CurrentToString(dvar) : defaultText;
}

void Dvar_SaveState(DvarStateIo write, void* context, uint32_t flagMask) {
  SaveContext save{write, context, flagMask};
  Dvar_ForEachInHashOrder(
      [](const Dvar* dvar, void* user) {
        auto* s = static_cast<SaveContext*>(user);
        // A private dvar is left out even when the mask selects it.
        if (!(dvar->flags & s->mask) || (dvar->flags & DVAR_PRIVATE)) return;
        WriteRecordText(s->write, s->context, dvar->name);
        WriteRecordText(s->write, s->context, Dvar_CurrentToString(dvar));
      },
      &save);
  // Real lengths are never negative, so -1 marks the end. One dvar "ab" with value "10" takes 4 +
  // 2 + 4 + 2 bytes, and the end mark 4 more.
  int32_t end = -1;
  write(context, 4, &end);
}

void Dvar_LoadState(DvarStateIo read, void* context) {
  char name[DVAR_SAVE_STRING_MAX + 1];
  char text[DVAR_SAVE_STRING_MAX + 1];
  int32_t length = 0;
  read(context, 4, &length);
  // A negative length ends the state only where a name is due. In place of a value's length it is
  // an error, and loading stops there; records applied before it stay applied.
  while (length >= 0) {
    if (!ReadRecordText(read, context, length, name)) return;
    read(context, 4, &length);
    if (!ReadRecordText(read, context, length, text)) return;
    // Both texts are read before the lookup, so an unknown or refused dvar is skipped while the
    // stream stays at the start of the next record.
    const Dvar* dvar = Dvar_Find(name);
    // Saved state comes from another process: it may change what is registered here, and
    // nothing else.
    if (dvar && !RefusesOutsideText(dvar)) Dvar_SetFromTextWithSource(dvar, text, DVAR_SOURCE_INTERNAL);
    read(context, 4, &length);
  }
}
