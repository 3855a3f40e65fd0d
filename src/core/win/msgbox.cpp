/*
 * Shows message boxes through the platform, or answers them with the caller's default when
 * unattended, and ends the process after a renderer device failure.
 */
#include "core/win/msgbox.h"

#include "core/error.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/startup_texts.h"
#include "platform/msgbox.h"
#include "platform/process.h"

int32_t Sys_MessageBox(const char* text, const char* title, uint32_t style, int32_t defaultAnswer) {
  if (Sys_IsUnattended()) return defaultAnswer;
  char boxTitle[256];
  char boxText[2048];
  I_CopyTerminated(boxTitle, title ? title : "", sizeof(boxTitle));
  I_CopyTerminated(boxText, text ? text : "", sizeof(boxText));
  return Plat_MessageBox(boxText, boxTitle, style, defaultAnswer);
}

void Sys_ShowDirectXError() {
  // Holding the section until exit keeps a second failing thread from showing its own box.
  // Unattended, the box returns at once and the process still ends with -1.
  Sys_EnterCritSect(CRITSECT_FATAL_MSGBOX);  // never left
  // The help page the desktop opens here does not exist on a server.
  Sys_MessageBox(Sys_GetStartupText("WIN_DIRECTX_INIT_BODY"), Sys_GetStartupText("WIN_DIRECTX_INIT_TITLE"),
                 MSGBOX_OK | MSGBOX_ICON_ERROR, MSGBOX_ANSWER_OK);
  Plat_ExitProcess(-1);
}
