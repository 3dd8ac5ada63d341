add_executable(test_failure ${CMAKE_CURRENT_LIST_DIR}/FailureTest.cpp)
target_link_libraries(test_failure PRIVATE vandrix_core GTest::gtest_main)
gtest_discover_tests(test_failure)
