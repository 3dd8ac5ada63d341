# Writes OUTPUT, a C++ source defining `const char* const NAME` as the text of INPUT (a script),
# for the header HEADER that declares it. Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=...
# -DHEADER=... -P EmbedScript.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "\n$" "" text "${text}")
if(text MATCHES "\\)JS\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's end )JS\" and cannot be embedded")
endif()
get_filename_component(script "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
     "// Generated from ${script} by EmbedScript.cmake; edit the script, not this file.\n"
     "#include \"${HEADER}\"\n\n"
     "namespace platform::chromium {\n\n"
     "const char* const ${NAME} = R\"JS(${text})JS\";\n\n"
     "}  // namespace platform::chromium\n")
