if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Help.h
    ${CMAKE_CURRENT_LIST_DIR}/Help.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resources.h
    ${CMAKE_CURRENT_LIST_DIR}/Resources.cpp)
endif()
