#pragma once
// The tag-position queries' one-entry cache: its tag string is held until cleared at quit.
void G_ClearTagQueryCache();
