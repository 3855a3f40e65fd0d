// Placeholders for the parts of the online integration that are not built yet.

// not built yet: the leaderboard browser of the menus (its page, refresh and paging, the own
// row and the player-name lookup). It reads a leaderboard definition's id, track mask and
// column sources, exponents and kinds, and the leaderboarddef record lays out none of them
// (only its name and its column list), so no board can be browsed.
