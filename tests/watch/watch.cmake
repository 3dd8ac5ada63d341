add_executable(test_watch
  ${CMAKE_CURRENT_LIST_DIR}/WatchTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/HTMLHolderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IEHolderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FillTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActivePageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BrowserWatchTest.cpp)
target_link_libraries(test_watch PRIVATE vandrix_watch vandrix_test_support GTest::gtest_main)
gtest_discover_tests(test_watch DISCOVERY_TIMEOUT 30)
