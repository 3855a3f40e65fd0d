# One static library per subsystem; its sources are every .cpp under its
# folder (sub-folders owned by another subsystem are excluded).
set(QZ_LIBRARIES "" CACHE INTERNAL "")

function(qz_subsystem name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${ex}/")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qz_${name} STATIC ${srcs})
  target_include_directories(qz_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qz_${name} PUBLIC Threads::Threads ${ARG_DEPS})
  set(QZ_LIBRARIES ${QZ_LIBRARIES} qz_${name} CACHE INTERNAL "")
endfunction()
