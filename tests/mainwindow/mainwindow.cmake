if(VANDRIX_BUILD_GUI)
  add_executable(test_mainwindow
    ${CMAKE_CURRENT_LIST_DIR}/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_LayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_ScreenshotTest.cpp)
  target_link_libraries(test_mainwindow PRIVATE vandrix_gui vandrix_test_support GTest::gtest)
  target_compile_definitions(test_mainwindow PRIVATE
    VANDRIX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  gtest_discover_tests(test_mainwindow
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endif()
