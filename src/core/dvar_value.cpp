// Dvar values and text: conversions both ways per type, domain checks, clamping, equality
// and the domain descriptions. Pure functions; no lock, no registry state.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/strings.h"

namespace {
// The largest finite float. The domain texts compare against it exactly, so a limit counts as open
// only when it holds this very value or its negative.
constexpr float FLOAT_UNBOUNDED = 3.4028235e38f;
// Written as a subtraction because 2147483648 does not fit an int, so negating that literal would
// give a wider type.
constexpr int32_t INT_MIN_UNBOUNDED = -2147483647 - 1;
constexpr int32_t INT_MAX_UNBOUNDED = 2147483647;

// The leading decimal integer of a text (blanks skipped, optional sign, 0 when none), as
// the C library reads it but saturated instead of undefined on overflow.
int32_t LeadingInt(const char* text) {
  if (!text) return 0;
  // strtoll saturates at the 64-bit limits itself, so even a far longer number lands on the
  // correct 32-bit limit below: "3000000000" gives 2147483647 and "12abc" gives 12.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Reads the leading number and ignores what follows it. strtof also accepts "inf" and "nan", so
// the result need not be finite.
float LeadingFloat(const char* text) {
  if (!text) return 0.0f;
  return std::strtof(text, nullptr);
}

// The format must hold as many %g as count, and out must have room for count floats. Any count
// other than 2 or 3 takes the four-float branch.
void ScanFloats(const char* text, const char* format, float* out, int count) {
  // sscanf stops at the first mismatch and leaves the remaining outputs untouched. Zeroing them
  // first makes "1 2" read as 1 2 0 for a three-part vector.
  for (int i = 0; i < count; ++i) out[i] = 0.0f;
  if (!text) return;
  switch (count) {
    case 2:
      std::sscanf(text, format, &out[0], &out[1]);
      break;
    case 3:
      std::sscanf(text, format, &out[0], &out[1], &out[2]);
      break;
    default:
      std::sscanf(text, format, &out[0], &out[1], &out[2], &out[3]);
      break;
  }
}

// Empty text passes, since no character fails the test; both callers then read it as the number 0.
// The text must not be null.
bool AllDigits(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// A NaN fails both comparisons and comes back unchanged.
float ClampFloat(float v, float min, float max) {
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

// The zero for other types makes the component loops do nothing. DVAR_TYPE_COLOR is among them
// because its parts are bytes, not floats.
int ComponentCount(DvarType type) {
  switch (type) {
    case DVAR_TYPE_FLOAT:
      return 1;
    case DVAR_TYPE_FLOAT_2:
      return 2;
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_3_COLOR:
      return 3;
    case DVAR_TYPE_FLOAT_4:
      return 4;
    default:
      return 0;
  }
}
}  // namespace

// Dvar_StringToValue reads these texts back, but %g keeps six significant digits, so a float may
// lose precision: 0.1234567 becomes "0.123457".
const char* Dvar_ValueToString(const Dvar* dvar, DvarValue value) {
  switch (dvar->type) {
    case DVAR_TYPE_BOOL:
      return value.enabled ? "1" : "0";
    case DVAR_TYPE_FLOAT:
      return va("%g", value.value);
    case DVAR_TYPE_FLOAT_2:
      return va("%g %g", value.vector[0], value.vector[1]);
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_3_COLOR:
      return va("%g %g %g", value.vector[0], value.vector[1], value.vector[2]);
    case DVAR_TYPE_FLOAT_4:
      return va("%g %g %g %g", value.vector[0], value.vector[1], value.vector[2], value.vector[3]);
    case DVAR_TYPE_INT:
      return va("%i", value.integer);
    case DVAR_TYPE_ENUM:
      if (dvar->domain.enumeration.stringCount == 0) return "";
      // An index outside the list gives empty text, so a value that matched no entry can still be
      // printed.
      if (value.integer < 0 || value.integer >= dvar->domain.enumeration.stringCount) return "";
      return va("%s", dvar->domain.enumeration.strings[value.integer]);
    case DVAR_TYPE_STRING:
      if (!value.string) return "";
      // A text too long for a va buffer is handed out as it is rather than raising an overrun.
      if (std::strlen(value.string) >= VA_BUFFER_SIZE) return value.string;
      return va("%s", value.string);
    case DVAR_TYPE_COLOR: {
      // About 1/255, to bring a byte into 0..1. Byte 128 prints as 0.501961, and
      // Dvar_StringToColor rounds that back to 128.
      const float scale = 0.003921569f;
      return va("%g %g %g %g", value.color[0] * scale, value.color[1] * scale, value.color[2] * scale,
                value.color[3] * scale);
    }
    default:
      return "";
  }
}

const char* Dvar_CurrentToString(const Dvar* dvar) { return Dvar_ValueToString(dvar, dvar->current); }
const char* Dvar_LatchedToString(const Dvar* dvar) { return Dvar_ValueToString(dvar, dvar->latched); }
const char* Dvar_ResetToString(const Dvar* dvar) { return Dvar_ValueToString(dvar, dvar->reset); }

// Names are tried before numbers, so an entry that is itself a number wins over an index: with the
// list "4", "8" the text "4" gives 0, while "1" matches no name and gives index 1. Empty text
// gives 0 when the list has entries and none of them is empty.
int32_t Dvar_StringToEnum(const DvarLimits* domain, const char* text) {
  if (!text) text = "";
  int32_t count = domain->enumeration.stringCount;
  const char* const* list = domain->enumeration.strings;
  for (int32_t i = 0; i < count; ++i)
    if (I_CompareNoCase(text, list[i]) == 0) return i;
  // A sign or a letter ends the search here, so "-1" is invalid unless an entry has that name.
  if (!AllDigits(text)) return DVAR_INVALID_ENUM_INDEX;
  // Digits only: an index, or failing that an entry that starts with these digits.
  long long number = 0;
  // Stopping once the number has passed INT32_MAX keeps the 64-bit sum from overflowing on a long
  // run of digits. A number that large is beyond any count anyway.
  for (const char* p = text; *p && number <= INT32_MAX; ++p) number = number * 10 + (*p - '0');
  if (number >= 0 && number < count) return static_cast<int32_t>(number);
  size_t length = std::strlen(text);
  // The first entry with the prefix wins. With the list "4", "16x9" the text "16" is no valid
  // index and gives entry 1.
  for (int32_t i = 0; i < count; ++i)
    if (I_CompareNoCaseN(text, list[i], length) == 0) return i;
  return DVAR_INVALID_ENUM_INDEX;
}

// Components run from 0 to 1. Missing ones read as 0, so "1 0 0" gives a fourth byte of 0.
void Dvar_StringToColor(const char* text, uint8_t color[4]) {
  float c[4];
  ScanFloats(text, "%g %g %g %g", c, 4);
  for (int i = 0; i < 4; ++i) {
    float v = c[i];
    if (!(v >= 0.0f)) v = 0.0f;  // NaN reads as 0
    if (v > 1.0f) v = 1.0f;
    // Adding a half before floor rounds to the nearest byte: 0.5 gives 128 and 1.0 gives
    // floor(255.5) = 255, so the cast cannot overflow.
    color[i] = static_cast<uint8_t>(std::floor(v * 255.0f + 0.5f));
  }
}

// Only parses: numbers are not held to the domain, which is used just for the enum list. Callers
// that need a legal value use Dvar_ValueInDomain or Dvar_ClampValueToDomain on the result. An
// unknown type gives a zeroed value.
DvarValue Dvar_StringToValue(DvarType type, DvarLimits domain, const char* text) {
  DvarValue value{};
  if (!text) text = "";
  switch (type) {
    case DVAR_TYPE_BOOL:
      value.enabled = LeadingInt(text) != 0;
      break;
    case DVAR_TYPE_FLOAT:
      value.value = LeadingFloat(text);
      break;
    case DVAR_TYPE_FLOAT_2:
      ScanFloats(text, "%g %g", value.vector, 2);
      break;
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_3_COLOR:
      // A leading parenthesis selects the form "(1, 2, 3)", where each comma must follow its
      // number directly. Other text is read as numbers parted by blanks.
      ScanFloats(text, text[0] == '(' ? "( %g, %g, %g )" : "%g %g %g", value.vector, 3);
      break;
    case DVAR_TYPE_FLOAT_4:
      ScanFloats(text, "%g %g %g %g", value.vector, 4);
      break;
    case DVAR_TYPE_INT:
      value.integer = LeadingInt(text);
      break;
    case DVAR_TYPE_ENUM:
      value.integer = Dvar_StringToEnum(&domain, text);
      break;
    case DVAR_TYPE_STRING:
      // The pointer is kept, not a copy, so the text must live as long as the value is used.
      value.string = text;
      break;
    case DVAR_TYPE_COLOR:
      Dvar_StringToColor(text, value.color);
      break;
    default:
      break;
  }
  return value;
}

// Tests without changing the value. Types whose every value is legal return true at once, and an
// unknown type is never in its domain.
bool Dvar_ValueInDomain(DvarType type, DvarValue value, DvarLimits domain) {
  switch (type) {
    case DVAR_TYPE_BOOL:
    case DVAR_TYPE_STRING:
    case DVAR_TYPE_COLOR:
      return true;
    case DVAR_TYPE_FLOAT:
      // Both limits are inclusive. Because the test asks only whether a limit is broken, a NaN
      // counts as inside.
      return !(value.value < domain.value.min) && !(value.value > domain.value.max);
    case DVAR_TYPE_FLOAT_2:
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_4:
      for (int i = 0; i < ComponentCount(type); ++i)
        if (value.vector[i] < domain.vector.min || value.vector[i] > domain.vector.max) return false;
      return true;
    case DVAR_TYPE_INT:
      return value.integer >= domain.integer.min && value.integer <= domain.integer.max;
    case DVAR_TYPE_ENUM:
      // Index 0 is accepted even when the list is empty; the text functions return "" for that
      // case.
      return value.integer == 0 || (value.integer >= 0 && value.integer < domain.enumeration.stringCount);
    case DVAR_TYPE_FLOAT_3_COLOR:
      for (int i = 0; i < 3; ++i)
        if (value.vector[i] < 0.0f || value.vector[i] > domain.vector.max) return false;
      return true;
    default:
      return false;
  }
}

// Text and byte colours have no limits and pass through unchanged. enumDefault is read only for
// enums, and its index is used without a check of its own.
DvarValue Dvar_ClampValueToDomain(DvarType type, DvarValue value, DvarValue enumDefault, DvarLimits domain) {
  switch (type) {
    case DVAR_TYPE_BOOL:
      value.enabled = value.enabled != 0;
      break;
    case DVAR_TYPE_FLOAT:
      value.value = ClampFloat(value.value, domain.value.min, domain.value.max);
      break;
    case DVAR_TYPE_FLOAT_2:
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_4:
      for (int i = 0; i < ComponentCount(type); ++i)
        value.vector[i] = ClampFloat(value.vector[i], domain.vector.min, domain.vector.max);
      break;
    case DVAR_TYPE_INT:
      if (value.integer < domain.integer.min) value.integer = domain.integer.min;
      if (value.integer > domain.integer.max) value.integer = domain.integer.max;
      break;
    case DVAR_TYPE_ENUM:
      // A bad index goes to the default rather than the nearest end, since neighbouring entries
      // need not be related.
      if (value.integer < 0 || value.integer >= domain.enumeration.stringCount) value.integer = enumDefault.integer;
      break;
    case DVAR_TYPE_FLOAT_3_COLOR:
      for (int i = 0; i < 3; ++i) value.vector[i] = ClampFloat(value.vector[i], 0.0f, 1.0f);
      break;
    default:
      break;
  }
  return value;
}

bool Dvar_ValuesEqual(DvarType type, DvarValue a, DvarValue b) {
  switch (type) {
    case DVAR_TYPE_BOOL:
      return a.enabled == b.enabled;
    case DVAR_TYPE_FLOAT:
    case DVAR_TYPE_FLOAT_2:
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_4:
    case DVAR_TYPE_FLOAT_3_COLOR:
      // A plain float is compared as vector[0], which relies on value and vector sharing storage.
      // Equality is exact, so a NaN differs even from itself.
      for (int i = 0; i < ComponentCount(type); ++i)
        if (!(a.vector[i] == b.vector[i])) return false;
      return true;
    case DVAR_TYPE_INT:
    case DVAR_TYPE_ENUM:
    case DVAR_TYPE_COLOR:
      // One integer compare covers all four colour bytes, because they overlay unsignedInt.
      return a.unsignedInt == b.unsignedInt;
    case DVAR_TYPE_STRING:
      // The same pointer, or null on both sides, settles it without reading the text. A single
      // null then differs from every string, the empty one included.
      if (a.string == b.string) return true;
      if (!a.string || !b.string) return false;
      return std::strcmp(a.string, b.string) == 0;
    default:
      return false;
  }
}

// An open limit is left out of the sentence: a minimum of 0 with an open maximum reads "with
// components 0 or bigger".
const char* Dvar_VectorDomainToString(int32_t components, DvarLimits domain, char* buffer, int32_t size) {
  float min = domain.vector.min;
  float max = domain.vector.max;
  if (min == -FLOAT_UNBOUNDED) {
    if (max == FLOAT_UNBOUNDED)
      Com_FormatInto(buffer, size, "Domain is any %iD vector", components);
    else
      Com_FormatInto(buffer, size, "Domain is any %iD vector with components %g or smaller", components, max);
  } else if (max == FLOAT_UNBOUNDED) {
    Com_FormatInto(buffer, size, "Domain is any %iD vector with components %g or bigger", components, min);
  } else {
    Com_FormatInto(buffer, size, "Domain is any %iD vector with components from %g to %g", components, min, max);
  }
  return buffer;
}

// Returns the caller's buffer, which may be null. outLineCount may be null too; it counts the enum
// entries written below the heading and stays 0 for the other types.
const char* Dvar_DomainToString(DvarType type, DvarLimits domain, char* buffer, int32_t size, int32_t* outLineCount) {
  if (outLineCount) *outLineCount = 0;
  if (!buffer || size <= 0) return buffer;
  // An unknown type writes nothing, so it ends up as empty text.
  buffer[0] = 0;
  switch (type) {
    case DVAR_TYPE_BOOL:
      Com_FormatInto(buffer, size, "Domain is 0 or 1");
      break;
    case DVAR_TYPE_FLOAT: {
      float min = domain.value.min;
      float max = domain.value.max;
      if (min == -FLOAT_UNBOUNDED) {
        if (max == FLOAT_UNBOUNDED)
          Com_FormatInto(buffer, size, "Domain is any number");
        else
          Com_FormatInto(buffer, size, "Domain is any number %g or smaller", max);
      } else if (max == FLOAT_UNBOUNDED) {
        Com_FormatInto(buffer, size, "Domain is any number %g or bigger", min);
      } else {
        Com_FormatInto(buffer, size, "Domain is any number from %g to %g", min, max);
      }
      break;
    }
    case DVAR_TYPE_FLOAT_2:
      Dvar_VectorDomainToString(2, domain, buffer, size);
      break;
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_3_COLOR:
      Dvar_VectorDomainToString(3, domain, buffer, size);
      break;
    case DVAR_TYPE_FLOAT_4:
      Dvar_VectorDomainToString(4, domain, buffer, size);
      break;
    case DVAR_TYPE_INT: {
      int32_t min = domain.integer.min;
      int32_t max = domain.integer.max;
      if (min == INT_MIN_UNBOUNDED) {
        if (max == INT_MAX_UNBOUNDED)
          Com_FormatInto(buffer, size, "Domain is any integer");
        else
          Com_FormatInto(buffer, size, "Domain is any integer %i or smaller", max);
      } else if (max == INT_MAX_UNBOUNDED) {
        Com_FormatInto(buffer, size, "Domain is any integer %i or bigger", min);
      } else {
        Com_FormatInto(buffer, size, "Domain is any integer from %i to %i", min, max);
      }
      break;
    }
    case DVAR_TYPE_ENUM: {
      Com_FormatInto(buffer, size, "Domain is one of the following:");
      int32_t used = static_cast<int32_t>(std::strlen(buffer));
      for (int32_t i = 0; i < domain.enumeration.stringCount; ++i) {
        // Stays at least 1, because an entry is added to used only when it fitted together with
        // its terminator.
        int32_t room = size - used;
        int32_t written = std::snprintf(buffer + used, static_cast<size_t>(room), "\n  %2i: %s", i,
                                        domain.enumeration.strings[i]);
        // snprintf returns the length the whole entry needs without the terminator, so a result
        // equal to room is already cut short.
        if (written < 0 || written >= room) {
          buffer[used] = 0;  // the entry did not fit: keep the text up to the previous one
          break;
        }
        used += written;
        if (outLineCount) ++*outLineCount;
      }
      break;
    }
    case DVAR_TYPE_STRING:
      Com_FormatInto(buffer, size, "Domain is any text");
      break;
    case DVAR_TYPE_COLOR:
      Com_FormatInto(buffer, size, "Domain is any 4-component color, in RGBA format");
      break;
    default:
      break;
  }
  buffer[size - 1] = 0;
  return buffer;
}

void Dvar_PrintDomain(DvarType type, DvarLimits domain) {
  // An enum list too long for this buffer is printed without its last entries, never with half a
  // one.
  char text[1024];
  Dvar_DomainToString(type, domain, text, sizeof(text), nullptr);
  Com_PrintToChannel(CON_CHANNEL_SYSTEM, "  %s\n", text);
}

// Reads the current value, not the latched one, and returns the list's own string where
// Dvar_ValueToString formats a copy.
const char* Dvar_EnumToString(const Dvar* dvar) {
  if (dvar->domain.enumeration.stringCount == 0) return "";
  int32_t index = dvar->current.integer;
  if (index < 0 || index >= dvar->domain.enumeration.stringCount) return "";
  return dvar->domain.enumeration.strings[index];
}

// Accepts only an index, never a name: "1" and "01" both give entry 1. Empty text gives entry 0.
const char* Dvar_IndexStringToEnumString(const Dvar* dvar, const char* text) {
  if (dvar->domain.enumeration.stringCount == 0 || !text || !AllDigits(text)) return "";
  long long number = 0;
  // The same overflow stop as in Dvar_StringToEnum.
  for (const char* p = text; *p && number <= INT32_MAX; ++p) number = number * 10 + (*p - '0');
  if (number >= dvar->domain.enumeration.stringCount) return "";
  return dvar->domain.enumeration.strings[number];
}
