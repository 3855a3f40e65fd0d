/*
 * Prints one line to stderr, a null title or text as empty; style changes nothing.
 */
#include "platform/msgbox.h"

#include <cstdio>

int32_t Plat_MessageBox(const char* text, const char* title, uint32_t style, int32_t defaultAnswer) {
  std::fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
  std::fflush(stderr);
  return defaultAnswer;
}
