# qm_library(NAME DIR [DEPS...]): a static library of every .cpp in DIR,
# except those in QM_SEPARATE_SOURCES, which are libraries of their own.
function(qm_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs AND QM_SEPARATE_SOURCES)
    list(REMOVE_ITEM srcs ${QM_SEPARATE_SOURCES})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# qm_sources_library(NAME SOURCES [DEPS...]): a static library of the given
# files (relative to the source root; a list for several).
function(qm_sources_library name sources)
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# qm_small_variant(NAME...): NAME_small, the same sources built for size, with
# every function and datum in a section of its own for the linker to drop,
# and never instrumented: for what is copied into every document program.
# A library it uses must have a small variant too, made first.
set(QM_SMALL_OPTIONS -Os -g0 -ffunction-sections -fdata-sections -fno-sanitize=all)
function(qm_small_variant)
  foreach(name IN LISTS ARGN)
    get_target_property(srcs ${name} SOURCES)
    get_target_property(deps ${name} INTERFACE_LINK_LIBRARIES)
    if(NOT deps)
      set(deps "")
    endif()
    add_library(${name}_small STATIC EXCLUDE_FROM_ALL ${srcs})
    target_include_directories(${name}_small PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name}_small PRIVATE ${QM_SMALL_OPTIONS})
    foreach(dep IN LISTS deps)
      if(NOT TARGET ${dep}_small)
        message(FATAL_ERROR "${name}_small: ${dep} has no small variant")
      endif()
      target_link_libraries(${name}_small PUBLIC ${dep}_small)
    endforeach()
  endforeach()
endfunction()
