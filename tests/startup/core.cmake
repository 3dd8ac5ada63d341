add_executable(test_ini ${CMAKE_CURRENT_LIST_DIR}/IniTest.cpp ${CMAKE_CURRENT_LIST_DIR}/IniHostileTest.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/IniFileSystemTest.cpp)
target_link_libraries(test_ini PRIVATE vandrix_test_support GTest::gtest_main)
gtest_discover_tests(test_ini DISCOVERY_TIMEOUT 30)

add_executable(test_dates_numbers ${CMAKE_CURRENT_LIST_DIR}/DateTimeTest.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/NumberTest.cpp)
target_link_libraries(test_dates_numbers PRIVATE vandrix_test_support GTest::gtest_main)
gtest_discover_tests(test_dates_numbers DISCOVERY_TIMEOUT 30)

add_executable(test_storage ${CMAKE_CURRENT_LIST_DIR}/DataFolderTest.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/ValueStoreTest.cpp)
target_link_libraries(test_storage PRIVATE vandrix_test_support GTest::gtest_main)
gtest_discover_tests(test_storage DISCOVERY_TIMEOUT 30)
