// Placeholders for the parts of the menus and the client remnants that are not built yet.

// not built yet: the menus' two screen placements (full screen and view) with the placement
// mode that chooses between them, and the font scale factor kept beside them. Nothing describes
// the fields of a placement record, so the menus' context stands in for the full-screen
// placement where a font is chosen for the screen.

// not built yet: the client game's dispatch of key actions (the scoreboard and the in-game
// actions). The client commands that those actions run are named nowhere, and nothing in this
// program calls the dispatch.
