; The team deathmatch game type's main.
function #20445
  50
  52
