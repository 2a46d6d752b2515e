# One library target per source folder; the folder's own *.cpp files (not its subfolders') make it up.
set(KRV_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports overlapping copies inside the standard library's own string assignment and
# concatenation that cannot happen (its known false -Wrestrict); later versions and clang do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KRV_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()

function(krv_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_compile_options(${name} PRIVATE ${KRV_WARNINGS})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# One GoogleTest program per test folder, linked with the library it tests and the shared test support.
function(krv_test_folder name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_compile_options(${name} PRIVATE ${KRV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN} krv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KRV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KRV_SHARED_DIR=${KRV_SHARED_DIR};KRV_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
