; The trigger script: its main runs when a scripted trigger fires.
function #20445
  50
  52
