if(VANDRIX_BUILD_GUI)
  vandrix_add_gui_test(test_profiles_gui SOURCES
    ${PROJECT_SOURCE_DIR}/tests/mainwindow/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Profiles_guiTest.cpp)
endif()
