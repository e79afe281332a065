# The layers of the project, stated once: every library with the libraries it
# may link. The ordinary build, the fuzz build (fuzz/CMakeLists.txt makes each
# library again from what is recorded here) and the check of the includes
# (lint.qualified_includes: a library's sources include only headers of the
# libraries it may reach) all read the graph from these calls.
#
#   aus_library(NAME SOURCES source... [FOLDER folder] [LINKS library...]
#               [PRIVATE_LINKS library...] [USES target...] [PRIVATE_USES target...]
#               [PRIVATE_HEADERS header...])
#
# NAME is the target and the layer, with the alias aus::NAME. FOLDER: where its
# sources are, from the source root (default: the folder of the CMakeLists.txt).
# LINKS: the project's libraries its headers need; PRIVATE_LINKS: those only its
# sources need. Both are named as in their aus_library() and must be declared
# before it, so the graph has no circle. USES and PRIVATE_USES: targets from
# outside the graph (CLI11::CLI11, NLopt::nlopt, the version header).
# PRIVATE_HEADERS: headers of FOLDER that no other folder may include (its
# tests aside).
#
# A library exports no folder of its own: every include names its folder from
# the source root (#include "model/engine.hpp"), the one include root.
function(aus_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER"
                        "SOURCES;LINKS;PRIVATE_LINKS;USES;PRIVATE_USES;PRIVATE_HEADERS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "aus_library(${name}): unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_FOLDER)
    file(RELATIVE_PATH arg_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_property(declared GLOBAL PROPERTY AUS_LIBRARIES)
  foreach(link IN LISTS arg_LINKS arg_PRIVATE_LINKS)
    if(NOT link IN_LIST declared)
      message(FATAL_ERROR "aus_library(${name}): ${link} is no library declared before it "
                          "(the layers link downwards only)")
    endif()
  endforeach()

  set(sources "")
  foreach(source IN LISTS arg_SOURCES)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    list(APPEND sources "${source}")
  endforeach()

  add_library(${name} ${sources})
  add_library(aus::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  list(TRANSFORM arg_LINKS PREPEND aus:: OUTPUT_VARIABLE links)
  list(TRANSFORM arg_PRIVATE_LINKS PREPEND aus:: OUTPUT_VARIABLE private_links)
  target_link_libraries(${name} PUBLIC ${links} ${arg_USES} PRIVATE ${private_links} ${arg_PRIVATE_USES})

  # Every library it reaches, for the check of its includes.
  set(reach ${arg_LINKS} ${arg_PRIVATE_LINKS})
  foreach(link IN LISTS arg_LINKS arg_PRIVATE_LINKS)
    get_property(further GLOBAL PROPERTY AUS_LIBRARY_${link}_REACH)
    list(APPEND reach ${further})
  endforeach()
  list(REMOVE_DUPLICATES reach)

  set_property(GLOBAL APPEND PROPERTY AUS_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_FOLDER ${arg_FOLDER})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_LINKS ${arg_LINKS})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_PRIVATE_LINKS ${arg_PRIVATE_LINKS})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_USES ${arg_USES})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_PRIVATE_USES ${arg_PRIVATE_USES})
  set_property(GLOBAL PROPERTY AUS_LIBRARY_${name}_REACH ${reach})
  list(TRANSFORM arg_PRIVATE_HEADERS PREPEND ${arg_FOLDER}/ OUTPUT_VARIABLE private_headers)
  set_property(GLOBAL APPEND PROPERTY AUS_PRIVATE_HEADERS ${private_headers})
endfunction()

# The graph as arguments of scripts/qualify_includes.py --check: --library
# NAME=FOLDER:REACHED,...:SOURCE,... for every library (the folders of the
# libraries it reaches, its sources) and --private HEADER for every private
# header.
function(aus_layer_arguments out)
  get_property(libraries GLOBAL PROPERTY AUS_LIBRARIES)
  set(arguments "")
  foreach(library IN LISTS libraries)
    get_property(folder GLOBAL PROPERTY AUS_LIBRARY_${library}_FOLDER)
    get_property(reach GLOBAL PROPERTY AUS_LIBRARY_${library}_REACH)
    set(reached "")
    foreach(other IN LISTS reach)
      get_property(other_folder GLOBAL PROPERTY AUS_LIBRARY_${other}_FOLDER)
      list(APPEND reached ${other_folder})
    endforeach()
    list(JOIN reached "," reached)
    get_property(sources GLOBAL PROPERTY AUS_LIBRARY_${library}_SOURCES)
    set(own_sources "")
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
      if(NOT source MATCHES "^\\.\\.")  # the generated ones are in the build tree
        list(APPEND own_sources ${source})
      endif()
    endforeach()
    list(JOIN own_sources "," own_sources)
    list(APPEND arguments --library "${library}=${folder}:${reached}:${own_sources}")
  endforeach()
  get_property(private_headers GLOBAL PROPERTY AUS_PRIVATE_HEADERS)
  foreach(header IN LISTS private_headers)
    list(APPEND arguments --private ${header})
  endforeach()
  set(${out} ${arguments} PARENT_SCOPE)
endfunction()

# The C++ runtime linked into the programs: half of a start-up went into
# loading and relocating it (the maths library stays shared, its results are
# the system's). Not with the sanitizers, which bring their own runtimes.
set(AUS_PROGRAM_LINK_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT AUS_SANITIZE AND NOT AUS_TSAN AND NOT AUS_FUZZ)
  set(AUS_PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc)
endif()

#   aus_program(NAME [SOURCES source...] [INSTALL])
# A program over the command-line library (aus::frontend): NAME.cpp unless
# SOURCES says otherwise, the C++ runtime linked in, installed in bin/ with
# INSTALL.
function(aus_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INSTALL" "" "SOURCES")
  if(NOT arg_SOURCES)
    set(arg_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE aus::frontend)
  target_link_options(${name} PRIVATE ${AUS_PROGRAM_LINK_OPTIONS})
  if(arg_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
