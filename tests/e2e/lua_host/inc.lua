-- Included as a loose file: its log lines name this file and line.
function included_debug(e)
  e:debug("included")
end
