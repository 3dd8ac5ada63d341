# Docking runs against real X servers: each test program runs inside a session of its own
# (Xvfb, with or without openbox) that tests/support/with-x-session starts and stops. Without
# a session a program runs on Qt's offscreen platform, as on a desktop without X11.
if(VANDRIX_BUILD_GUI)
  set(_docking_session ${CMAKE_SOURCE_DIR}/tests/support/with-x-session)

  function(vandrix_docking_test name)
    cmake_parse_arguments(ARG "" "" "SESSION;SOURCES" ${ARGN})
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/docking_main.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE vandrix_gui vandrix_test_support GTest::gtest)
    if(ARG_SESSION)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_docking_session};${ARG_SESSION}")
      set(_platform xcb)
    else()
      set(_platform offscreen)
    endif()
    gtest_discover_tests(${name}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${_platform}" TIMEOUT 60
      DISCOVERY_TIMEOUT 30)
  endfunction()

  vandrix_docking_test(test_docking_wm
    SESSION --wm --screen 800x600 --
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/docking_WindowManagerTest.cpp)
  vandrix_docking_test(test_docking_nowm
    SESSION --screen 800x600 --
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/docking_NoWindowManagerTest.cpp)
  vandrix_docking_test(test_docking_offscreen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/docking_OffscreenTest.cpp)
endif()

if(VANDRIX_BUILD_GUI)
  vandrix_docking_test(test_docking_mainwindow
    SESSION --wm --screen 800x600 --
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/docking_MainWindowTest.cpp)
  target_compile_definitions(test_docking_mainwindow PRIVATE VANDRIX_PROGRAM="$<TARGET_FILE:vandrix>")
  add_dependencies(test_docking_mainwindow vandrix)
endif()

if(VANDRIX_BUILD_GUI)
  vandrix_docking_test(test_docking_screenshot
    SESSION --wm --screen 1280x800 --
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/docking_ScreenshotTest.cpp)
  target_compile_definitions(test_docking_screenshot PRIVATE
    VANDRIX_PROGRAM="$<TARGET_FILE:vandrix>"
    VANDRIX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  add_dependencies(test_docking_screenshot vandrix)
endif()
