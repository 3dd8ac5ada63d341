if(VANDRIX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(test_profiles_dialog
    ${CMAKE_SOURCE_DIR}/tests/editor/DialogTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmProfilesTest.cpp)
  target_link_libraries(test_profiles_dialog PRIVATE vandrix_gui vandrix_test_support Qt6::Test GTest::gtest)
  target_compile_definitions(test_profiles_dialog PRIVATE VANDRIX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  gtest_discover_tests(test_profiles_dialog
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60
    DISCOVERY_TIMEOUT 30)
endif()
