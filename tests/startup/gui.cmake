if(VANDRIX_BUILD_GUI)
  add_executable(test_startup_gui
    ${PROJECT_SOURCE_DIR}/tests/mainwindow/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmMain_Startup_guiTest.cpp)
  target_link_libraries(test_startup_gui PRIVATE vandrix_gui vandrix_test_support GTest::gtest)
  # The tests run the real program as well.
  add_dependencies(test_startup_gui vandrix)
  target_compile_definitions(test_startup_gui PRIVATE VANDRIX_PROGRAM="$<TARGET_FILE:vandrix>")
  gtest_discover_tests(test_startup_gui
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
