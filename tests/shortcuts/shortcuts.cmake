add_executable(test_shortcuts
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutsFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutStateTest.cpp)
target_link_libraries(test_shortcuts PRIVATE vandrix_core vandrix_test_support GTest::gtest_main)
# A scan that walked every number up to a huge Max would hang; the timeout ends it.
gtest_discover_tests(test_shortcuts DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
