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

# The installed tree holds a quelbix.dll of each bitness built: the 64-bit one at its root, the 32-bit one
# (cmake/i386.cmake) in x86/. KRV_COMPANION_DLL names the DLL of the other bitness, built in a tree of its
# own: the install lays it out beside this tree's, and the registration test puts both in one WoW64 prefix.
math(EXPR KRV_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
math(EXPR KRV_COMPANION_BITS "96 - ${KRV_BITS}")
set(KRV_QUELBIX_DIR_64 .)
set(KRV_QUELBIX_DIR_32 x86)
set(KRV_QUELBIX_DIR ${KRV_QUELBIX_DIR_${KRV_BITS}})
set(KRV_COMPANION_DLL "" CACHE FILEPATH "quelbix.dll of the other bitness, installed beside this tree's")
