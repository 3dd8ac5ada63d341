if(VANDRIX_BUILD_GUI)
  vandrix_add_gui_test(test_shortcuts_gui SOURCES
    ${PROJECT_SOURCE_DIR}/tests/mainwindow/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Shortcuts_guiTest.cpp)
endif()
