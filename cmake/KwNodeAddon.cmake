# kw_add_node_addon(<target>
#     OUTPUT_NAME <name>            file name of the module, without ".node"
#     HEADER <nan.h|napi.h>         header library, found in PACKAGE_DIR
#     PACKAGE_DIR <folder>          the add-on's node_modules package folder
#     SOURCES <file>...
#     [LINKS <target>...]
#     [BUILD_RPATH <folder>...]
#     [JSON <file name> JSON_ENTRIES <key> <value>...]
#     [TABLE <test name> TABLE_FILES <file>... [TABLE_ENVIRONMENT <VAR=value>...]])
#
# A Node.js add-on built against the machine's Node headers
# (/usr/include/node): a MODULE library named <name>.node with a RUNPATH
# (--enable-new-dtags, so that LD_LIBRARY_PATH may still point elsewhere),
# linked without -z defs, since its Node symbols resolve from the node
# program that loads it. JSON writes a file beside the module holding
# "module" (its path), the given entries and "sanitized". TABLE adds a CTest
# test that runs node --test on the files; in an address-sanitizer tree the
# sanitizer runtimes are preloaded (node is not built with them) and leaks
# are not checked, node's own allocations would be reported.
#
# When node, its headers or the header library are missing, nothing is added,
# a warning names what is missing, and <target>_FOUND is FALSE in the
# caller's scope.
function(kw_add_node_addon target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;HEADER;PACKAGE_DIR;JSON;TABLE"
                        "SOURCES;LINKS;BUILD_RPATH;JSON_ENTRIES;TABLE_FILES;TABLE_ENVIRONMENT")
  find_program(KW_NODE_EXECUTABLE node)
  find_path(KW_NODE_INCLUDE_DIR node.h PATHS /usr/include/node /usr/local/include/node NO_DEFAULT_PATH)
  find_path(KW_${target}_HEADER_DIR ${arg_HEADER} PATHS ${arg_PACKAGE_DIR} NO_DEFAULT_PATH)
  set(missing)
  if(NOT KW_NODE_EXECUTABLE)
    list(APPEND missing "the node program")
  endif()
  if(NOT KW_NODE_INCLUDE_DIR)
    list(APPEND missing "Node's headers (node.h in /usr/include/node)")
  endif()
  if(NOT KW_${target}_HEADER_DIR)
    list(APPEND missing "${arg_HEADER} in ${arg_PACKAGE_DIR}")
  endif()
  if(missing)
    # A warning, on standard error, so that the build's output says it (the
    # configure step's own output is not shown by scripts/build).
    list(JOIN missing ", " missing)
    message(WARNING "The Node add-on ${arg_OUTPUT_NAME}.node (${target}) is not built, nor its tests: "
                    "${missing} not found. scripts/setup installs them.")
    set(${target}_FOUND FALSE PARENT_SCOPE)
    return()
  endif()
  set(${target}_FOUND TRUE PARENT_SCOPE)

  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".node" OUTPUT_NAME ${arg_OUTPUT_NAME}
                        BUILD_RPATH "${arg_BUILD_RPATH}")
  target_include_directories(${target} SYSTEM PRIVATE ${KW_NODE_INCLUDE_DIR} ${KW_${target}_HEADER_DIR})
  target_link_libraries(${target} PRIVATE ${arg_LINKS})
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
  target_compile_options(${target} PRIVATE -Wno-unused-parameter -Wno-cast-function-type)

  if(arg_JSON)
    set(json "{\n  \"module\": \"$<TARGET_FILE:${target}>\"")
    set(entries ${arg_JSON_ENTRIES})
    while(entries)
      list(POP_FRONT entries key value)
      string(APPEND json ",\n  \"${key}\": \"${value}\"")
    endwhile()
    string(APPEND json ",\n  \"sanitized\": \"${KW_SANITIZE}\"\n}\n")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${arg_JSON} CONTENT "${json}")
  endif()

  if(arg_TABLE AND KW_BUILD_TESTS)
    set(environment ${arg_TABLE_ENVIRONMENT})
    if(KW_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang's shared address-sanitizer runtime carries the UB-sanitizer's too.
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
                      OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND environment "LD_PRELOAD=${asan_runtime}" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    elseif(KW_SANITIZE MATCHES "address")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE asan_runtime
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan_runtime
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND environment "LD_PRELOAD=${asan_runtime}:${ubsan_runtime}"
           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    endif()
    add_test(NAME ${arg_TABLE} COMMAND ${KW_NODE_EXECUTABLE} --test --test-concurrency=1 ${arg_TABLE_FILES})
    set_tests_properties(${arg_TABLE} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  endif()
endfunction()
