if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AppSettings.h
    ${CMAKE_CURRENT_LIST_DIR}/AppSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Startup.cpp)

  # The program: it sits beside its help file.
  add_executable(vandrix ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(vandrix PRIVATE vandrix_gui)
  set_target_properties(vandrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VANDRIX_BIN_DIR})
endif()
