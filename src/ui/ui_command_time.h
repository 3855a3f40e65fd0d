#pragma once
// The time of the last immediately executed command text, read by menu expressions.

void UI_NoteCommandExecution();
