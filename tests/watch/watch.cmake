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

# The same watchers on a real headless Chromium.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/platform/chromium/CMakeLists.txt)
  find_package(nlohmann_json 3 REQUIRED)
  add_executable(test_watch_chromium
    ${CMAKE_CURRENT_LIST_DIR}/ChromiumWatchSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/ChromiumWatchTest.cpp)
  target_link_libraries(test_watch_chromium PRIVATE vandrix_watch vandrix_test_support nlohmann_json::nlohmann_json
                        GTest::gtest_main)
  gtest_discover_tests(test_watch_chromium DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endif()
