// Placeholders for the parts of the menus and the client remnants that are not built yet.

// not built yet: the menus' two screen placements (full screen and view) with the placement
// mode that chooses between them, and the font scale factor kept beside them. Nothing describes
// the fields of a placement record, so the menus' context stands in for the full-screen
// placement where a font is chosen for the screen.

// not built yet: the client game's dispatch of key actions (the scoreboard and the in-game
// actions). The client commands that those actions run are named nowhere, and nothing in this
// program calls the dispatch.

// not built yet: the client's error-recovery hook that marks the error system as having told
// the client. The recovery's own steps have no such call, nothing ever reads the mark, and the
// further error-system value that guards the call is named nowhere.
