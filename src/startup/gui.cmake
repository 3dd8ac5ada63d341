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

if(VANDRIX_BUILD_GUI)
  # script/run's screenshot of a virtual display.
  add_executable(vandrix_screenshot ${CMAKE_CURRENT_LIST_DIR}/RunScreenshot.cpp)
  target_link_libraries(vandrix_screenshot PRIVATE Qt6::Gui)
  set_target_properties(vandrix_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()
