cmake_minimum_required(VERSION 3.25)
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P layer_rule_test.cmake
# The include rule between layers: the real tree passes, and a tree with one forbidden
# include of each kind fails with that include named.

function(run_check dir expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -P
                          ${SOURCE_DIR}/cmake/check_layers.cmake
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "expected ${dir} to pass:\n${err}")
  endif()
  if(NOT expect_ok)
    if(rc EQUAL 0)
      message(FATAL_ERROR "expected a broken rule in ${dir}: ${expect_text}")
    endif()
    string(FIND "${err}" "${expect_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "expected '${expect_text}' in:\n${err}")
    endif()
  endif()
endfunction()

run_check(${SOURCE_DIR} TRUE "")

set(cases
  "wire/codec.h|net/http_client.h|layer wire must not include net/http_client.h"
  "model/record.cpp|store/local_store.h|layer model must not include store/local_store.h"
  "net/paths.cpp|board/board_feed.h|layer net must not include board/board_feed.h"
  "board/feed.cpp|board/ui/board_view.h|logic includes a screen header"
  "store/db.cpp|shell/window_context.h|logic includes a screen header"
  "board/ui/module.cpp|app/ui/main_window.h|only the composition root includes the main window"
  "board/ui/view.cpp|app/ui/login_dialog.h|a screen includes another subsystem's screen")
set(n 0)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  list(GET parts 2 text)
  set(dir ${WORK_DIR}/case${n})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/cmake)
  file(COPY ${SOURCE_DIR}/cmake/Layers.cmake DESTINATION ${dir}/cmake)
  file(WRITE ${dir}/src/${file} "#include \"${include}\"\n")
  run_check(${dir} FALSE "${text}")
  math(EXPR n "${n} + 1")
endforeach()

# The same includes where they belong pass.
set(dir ${WORK_DIR}/allowed)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir}/cmake)
file(COPY ${SOURCE_DIR}/cmake/Layers.cmake DESTINATION ${dir}/cmake)
file(WRITE ${dir}/src/board/feed.cpp "#include \"net/http_client.h\"\n#include \"wire/gbk.h\"\n")
file(WRITE ${dir}/src/board/ui/module.cpp "#include \"shell/window_context.h\"\n#include \"store/local_store.h\"\n")
file(WRITE ${dir}/src/app/ui/composition_root.cpp "#include \"app/ui/main_window.h\"\n#include \"board/ui/board_module.h\"\n")
run_check(${dir} TRUE "")
