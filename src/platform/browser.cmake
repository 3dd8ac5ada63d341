target_sources(vandrix_browser PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Browser.h
  ${CMAKE_CURRENT_LIST_DIR}/CreatePlatform.h
  ${CMAKE_CURRENT_LIST_DIR}/CreatePlatform.cpp)
if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EventPump.h
    ${CMAKE_CURRENT_LIST_DIR}/EventPump.cpp)
endif()
