if(VANDRIX_BUILD_GUI)
  vandrix_add_gui_test(test_startup_gui SOURCES
    ${PROJECT_SOURCE_DIR}/tests/mainwindow/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Startup_guiTest.cpp)
  # The tests run the real program as well.
  add_dependencies(test_startup_gui vandrix)
  target_compile_definitions(test_startup_gui PRIVATE VANDRIX_PROGRAM="$<TARGET_FILE:vandrix>")
endif()
