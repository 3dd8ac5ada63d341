# The Chromium object model: pure parts (launch arguments, address decoding, desktop entries)
find_package(nlohmann_json 3 REQUIRED)
# and the real headless browser.
add_executable(test_chromium_units ${CMAKE_CURRENT_LIST_DIR}/UnitsTest.cpp)
target_link_libraries(test_chromium_units PRIVATE vandrix_browser vandrix_test_support GTest::gtest_main)
gtest_discover_tests(test_chromium_units DISCOVERY_TIMEOUT 30)

# The tests of one program share one browser, so each program runs as one test process.
foreach(name Documents Events Failures)
  add_executable(test_chromium_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}Test.cpp)
  target_link_libraries(test_chromium_${name} PRIVATE vandrix_browser vandrix_test_support
                        nlohmann_json::nlohmann_json GTest::gtest_main)
  add_test(NAME test_chromium_${name} COMMAND test_chromium_${name})
  set_tests_properties(test_chromium_${name} PROPERTIES TIMEOUT 90)
endforeach()

# The Qt event loop delivering the browser's notifications, also after the browser restarted.
if(VANDRIX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_executable(test_chromium_EventPump ${CMAKE_CURRENT_LIST_DIR}/EventPumpTest.cpp
                 ${CMAKE_SOURCE_DIR}/src/platform/EventPump.h ${CMAKE_SOURCE_DIR}/src/platform/EventPump.cpp)
  set_target_properties(test_chromium_EventPump PROPERTIES AUTOMOC ON)
  target_link_libraries(test_chromium_EventPump PRIVATE vandrix_browser vandrix_test_support
                        nlohmann_json::nlohmann_json Qt6::Core GTest::gtest)
  add_test(NAME test_chromium_EventPump COMMAND test_chromium_EventPump)
  set_tests_properties(test_chromium_EventPump PROPERTIES TIMEOUT 90 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# Windows of a headed browser under a private X server with a window manager.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(test_chromium_X11 ${CMAKE_CURRENT_LIST_DIR}/X11Test.cpp)
target_link_libraries(test_chromium_X11 PRIVATE vandrix_browser vandrix_test_support
                      nlohmann_json::nlohmann_json PkgConfig::XCB GTest::gtest_main)
add_test(NAME test_chromium_X11
         COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-x-session --wm --screen 1280x800 $<TARGET_FILE:test_chromium_X11>)
# Window activation goes through the window manager, which answers late when the machine
# is busy with the other browser tests: this one runs alone.
set_tests_properties(test_chromium_X11 PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
