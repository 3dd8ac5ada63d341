if(VANDRIX_BUILD_GUI)
  vandrix_add_gui_test(test_help SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/help_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_ResourcesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_HelpTest.cpp)
  target_compile_definitions(test_help PRIVATE
    VANDRIX_TEST_BIN_DIR="${VANDRIX_BIN_DIR}"
    VANDRIX_TEST_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  if(TARGET vandrix_help)
    add_dependencies(test_help vandrix_help)
  endif()

  # `cmake --install` into a fresh prefix puts every file where it belongs (a script for
  # `cmake -P`; not named *.cmake, so the fragment loader leaves it alone).
  add_test(NAME help_install
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
            -DEXPECT_PROGRAM=$<TARGET_EXISTS:vandrix>
            -P ${CMAKE_CURRENT_LIST_DIR}/help_install_check.cmake.txt)
endif()
