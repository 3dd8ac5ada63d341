# Writes OUTPUT, a C++ source defining `const char* const NAME` as the text of INPUT (a script),
# for the header HEADER that declares it. With KINDS, the header of the table of message kinds
# (HookMessages.h), each KIND.<name> of the script is written as the text '<name>'; a name the
# table does not hold, or a kind of the table the script never names, fails. Run as:
# cmake -DINPUT=... -DOUTPUT=... -DNAME=... -DHEADER=... [-DKINDS=...] -P EmbedScript.cmake
cmake_policy(VERSION 3.25)
file(READ "${INPUT}" text)
string(REGEX REPLACE "\n$" "" text "${text}")
if(text MATCHES "\\)JS\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's end )JS\" and cannot be embedded")
endif()
get_filename_component(script "${INPUT}" NAME)

if(KINDS)
  file(READ "${KINDS}" table)
  # The table's lines: {HookMessage::Change, "change", true},
  string(REGEX MATCHALL "{HookMessage::[A-Za-z]+, \"[a-z]+\"" rows "${table}")
  set(kinds "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".*\"([a-z]+)\"" "\\1" kind "${row}")
    list(APPEND kinds "${kind}")
  endforeach()
  if(NOT kinds)
    message(FATAL_ERROR "${KINDS} holds no table of message kinds")
  endif()
  string(REGEX MATCHALL "KIND\\.[A-Za-z_0-9]+" uses "${text}")
  list(TRANSFORM uses REPLACE "^KIND\\." "")
  list(REMOVE_DUPLICATES uses)
  set(unknown "")
  foreach(kind IN LISTS uses)
    if(NOT kind IN_LIST kinds)
      list(APPEND unknown "${kind}")
    endif()
  endforeach()
  set(unsent "")
  foreach(kind IN LISTS kinds)
    if(NOT kind IN_LIST uses)
      list(APPEND unsent "${kind}")
    endif()
  endforeach()
  if(unknown OR unsent)
    list(JOIN unknown ", " unknown)
    list(JOIN unsent ", " unsent)
    message(FATAL_ERROR "${script} and the message kinds of ${KINDS} differ: "
                        "names no kind: [${unknown}]; kinds never sent: [${unsent}]")
  endif()
  foreach(kind IN LISTS kinds)
    string(REGEX REPLACE "KIND\\.${kind}([^A-Za-z_0-9]|$)" "'${kind}'\\1" text "${text}")
  endforeach()
endif()

file(WRITE "${OUTPUT}"
     "// Generated from ${script} by EmbedScript.cmake; edit the script, not this file.\n"
     "#include \"${HEADER}\"\n\n"
     "namespace platform::chromium {\n\n"
     "const char* const ${NAME} = R\"JS(${text})JS\";\n\n"
     "}  // namespace platform::chromium\n")
