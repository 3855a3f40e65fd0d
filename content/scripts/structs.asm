; The script-struct script: preparation of the level's structs and the creation of one.
function #18005
  50
  52
function #8482
  50
  52
