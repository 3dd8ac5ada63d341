if(VANDRIX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(test_editor
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmShortcutTest.cpp)
  target_link_libraries(test_editor PRIVATE vandrix_gui vandrix_test_support Qt6::Test GTest::gtest)
  target_compile_definitions(test_editor PRIVATE VANDRIX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  gtest_discover_tests(test_editor
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60
    DISCOVERY_TIMEOUT 30)
endif()
