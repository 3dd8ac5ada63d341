if(VANDRIX_BUILD_GUI)
  add_executable(test_shortcuts_gui
    ${PROJECT_SOURCE_DIR}/tests/mainwindow/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Shortcuts_guiTest.cpp)
  target_link_libraries(test_shortcuts_gui PRIVATE vandrix_gui vandrix_test_support GTest::gtest)
  gtest_discover_tests(test_shortcuts_gui
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
