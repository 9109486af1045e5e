# The client's layers, lowest first. Each layer is a static library of its folder's logic
# files; a layer may use only the layers before it (its "uses" list), and that rule is
# checked on every build (check_layers below), so an include upward fails the build.
#
#   wire      codecs, number reading, separators, login fields, script paths, reply words
#   platform  atomic files, autostart, clock texts, processes, pauses, task runner
#   model     information record, categories, marks, display flags, settings store
#   store     the local database
#   net       HTTP transport, list parsers, request paths
#   board ... the subsystems' logic (board first: the list machinery others reuse; lanes,
#             the saved lanes, are lists of it too)
#   app       start-up, host selection, login, session, update
#   cli       the command-line front end (velkor-cli): every logic layer, no Qt
#   shell     the main window's module interface (Qt), which every screen builds on
#   screens   src/<subsystem>/ui: Qt Widgets
#
# The reference server links the wire layer only.

set(VELKOR_LAYER_ORDER wire platform model store net board publish search contacts account
    tools lanes market app cli)
set(VELKOR_LAYER_USES_wire "")
set(VELKOR_LAYER_USES_platform wire)
set(VELKOR_LAYER_USES_model wire platform)
set(VELKOR_LAYER_USES_store wire platform model)
set(VELKOR_LAYER_USES_net wire platform model)
set(VELKOR_LAYER_USES_board wire platform model store net)
foreach(sub publish search contacts account tools lanes market)
  set(VELKOR_LAYER_USES_${sub} wire platform model store net board)
endforeach()
set(VELKOR_LAYER_USES_app wire platform model store net board)
set(VELKOR_LAYER_USES_cli wire platform model store net board publish search contacts account
    tools app)

# Adds velkor_<layer> for every layer folder that has logic sources.
function(velkor_add_logic_layers)
  set(present "")
  foreach(layer ${VELKOR_LAYER_ORDER})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_library(velkor_${layer} STATIC ${sources})
    target_include_directories(velkor_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(velkor_${layer} PUBLIC Threads::Threads)
    foreach(dep ${VELKOR_LAYER_USES_${layer}})
      if(TARGET velkor_${dep})
        target_link_libraries(velkor_${layer} PUBLIC velkor_${dep})
      endif()
    endforeach()
    list(APPEND present velkor_${layer})
  endforeach()
  set(VELKOR_LOGIC_LAYERS ${present} PARENT_SCOPE)
endfunction()

# Fails the configuration when target links (directly or through other targets) any of the
# forbidden libraries.
function(velkor_forbid_links target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    if(links)
      foreach(link ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND queue ${link})
      endforeach()
    endif()
  endwhile()
  foreach(forbidden ${ARGN})
    if(forbidden IN_LIST seen)
      message(FATAL_ERROR "${target} must not link ${forbidden}")
    endif()
  endforeach()
endfunction()
