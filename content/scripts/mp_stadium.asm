; The sample arena's level script.
function #20445
  50
  52
