#pragma once
// Every message box of the program. Unattended (the command line holds "+unattended" or the
// console command unattended ran), a box shows nothing and gives its default answer.
#include <cstdint>

// Styles and answers, as the boxes of the desktop number them.
constexpr uint32_t MSGBOX_OK = 0x0;
constexpr uint32_t MSGBOX_YESNO = 0x4;
constexpr uint32_t MSGBOX_ICON_ERROR = 0x10;
constexpr uint32_t MSGBOX_ICON_WARNING = 0x30;
constexpr int32_t MSGBOX_ANSWER_OK = 1;
constexpr int32_t MSGBOX_ANSWER_YES = 6;
constexpr int32_t MSGBOX_ANSWER_NO = 7;

int32_t Sys_MessageBox(const char* text, const char* title, uint32_t style, int32_t defaultAnswer);
// The unattended state (Sys_SetUnattended, Sys_IsUnattended) belongs to the command line
// (core/startup.h).

// The renderer's device failure: the box, then the process ends with -1.
[[noreturn]] void Sys_ShowDirectXError();
