# How a library shows its headers. Each library's include directory is a folder of the build tree that
# holds one link named after the library's folder, so "<folder>/x.h" resolves only in targets that link
# that library (directly or through a PUBLIC link). An include across a layer a library does not link
# fails to compile instead of quietly working.

set(VELMORA_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# velmora_library(<folder> [INTERFACE] [SOURCES ...]): the library velmora_<folder> of src/<folder>.
function(velmora_library folder)
  cmake_parse_arguments(L "INTERFACE" "" "SOURCES" ${ARGN})
  set(target velmora_${folder})
  set(dir ${VELMORA_INCLUDE_ROOT}/${folder})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder} SYMBOLIC)
  if(L_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dir})
  else()
    add_library(${target} ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${dir})
    target_link_libraries(${target} PRIVATE velmora_warnings)
  endif()
endfunction()

# velmora_headers(<target> <folder> HEADERS ...): a header-only target that shows only the named
# headers of src/<folder>, for the ports a layer offers to the adapters below it.
function(velmora_headers target folder)
  cmake_parse_arguments(H "" "" "HEADERS" ${ARGN})
  set(dir ${VELMORA_INCLUDE_ROOT}/${target}/${folder})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(header ${H_HEADERS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${folder}/${header})
      message(FATAL_ERROR "${target}: src/${folder}/${header} does not exist")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header} ${dir}/${header} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${VELMORA_INCLUDE_ROOT}/${target})
endfunction()

# velmora_program(<name> SOURCES ... LIBS ...): a program at the top of the build folder.
function(velmora_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} velmora_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# velmora_include_check(<folder> ...): the target velmora_include_check, which every target of the project
# depends on through velmora_warnings. It fails the build when a C++ file under the given folders includes
# by a ".." or absolute path, the one way around the include directories above.
function(velmora_include_check)
  set(patterns "")
  foreach(folder ${ARGN})
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cc)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  list(JOIN files "\n" listed)
  set(list_file ${PROJECT_BINARY_DIR}/include_check/files.txt)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${listed}\n")
  set(stamp ${PROJECT_BINARY_DIR}/include_check/passed)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFILES=${list_file} -P ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    COMMENT "Checking that no include goes around the layers" VERBATIM)
  add_custom_target(velmora_include_check ALL DEPENDS ${stamp})
  add_dependencies(velmora_warnings velmora_include_check)
endfunction()
