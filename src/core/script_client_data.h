#pragma once
// Script client data: dvars that game scripts share with the clients, declared by the string
// table mp/scriptClientData.csv (domain letter, name, type letter, default text).

// Creates the file's dvars in row order and appends them to the networked dvar list; every
// fault in the file ends the process.
void ScriptClientData_Load();
