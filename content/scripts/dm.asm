; The free-for-all game type's main.
function #20445
  50
  52
