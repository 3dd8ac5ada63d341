# Install step: writes the desktop entry with the program's full installed path. Runs with
# CMAKE_INSTALL_PREFIX of this install and the VANDRIX_DESKTOP_IN, VANDRIX_DESKTOP_OUT and
# VANDRIX_BINDIR that the install code sets before it.
set(VANDRIX_EXEC "${CMAKE_INSTALL_PREFIX}/${VANDRIX_BINDIR}/vandrix")
# Exec expands %-codes, so a literal percent sign is doubled.
string(REPLACE "%" "%%" VANDRIX_EXEC "${VANDRIX_EXEC}")
if(VANDRIX_EXEC MATCHES "[ \t\"'\\\\`$<>~|&;*?#()]")
  # Such a path is quoted; inside the quotes a backslash becomes four (the value's own escape
  # applies first), and a quote, backtick or dollar sign takes one backslash.
  string(REPLACE "\\" "\\\\\\\\" VANDRIX_EXEC "${VANDRIX_EXEC}")
  string(REGEX REPLACE "([\"`$])" "\\\\\\1" VANDRIX_EXEC "${VANDRIX_EXEC}")
  set(VANDRIX_EXEC "\"${VANDRIX_EXEC}\"")
endif()
configure_file("${VANDRIX_DESKTOP_IN}" "${VANDRIX_DESKTOP_OUT}" @ONLY)
