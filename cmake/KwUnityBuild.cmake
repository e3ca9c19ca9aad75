# Unity builds of the test programs.
#
# Under the sanitizers most of a tree's compile time goes to test files, and
# much of a test file's time to the headers every one of them includes
# (GoogleTest, GoogleMock, Eigen, the layers' own). A test program of two or
# more C++ files is compiled in batches instead: the build writes one source per
# KW_UNITY_BATCH_SIZE files that includes them in turn, so those headers are
# parsed once per batch. The tests and their names stay as they are; CTest
# runs every test on its own, so no result depends on the order of files.
#
# Files of one program share a translation unit within a batch, so they must
# not define the same names at file scope (anonymous namespaces and static
# functions included) or leave macros behind. A file that cannot share one is
# kept on its own with the source property SKIP_UNITY_BUILD_INCLUDE.
#
# On by default in the sanitizer trees, where the test programs are built and
# compile time counts most; off in the optimised tree, whose accuracy tables
# are built only when named. KW_UNITY_TESTS=OFF compiles every file on its own
# (to find which file a compile error comes from, for example).
if(KW_SANITIZE)
  set(kw_unity_tests_default ON)
else()
  set(kw_unity_tests_default OFF)
endif()
option(KW_UNITY_TESTS "Compile the test programs of several files in batches (unity build)" ${kw_unity_tests_default})
# Batches of 8 took 37 % less compile CPU than single files with gcc and 27 %
# less with clang and its precompiled GoogleTest headers; batches of 4 saved
# 35 % and 21 %.
set(KW_UNITY_BATCH_SIZE 8 CACHE STRING "Number of test files compiled together in one batch")

# kw_unity_sources(<out> <target> <source> ...)
# Gives the sources <target> is to be compiled from: with two or more C++
# sources, one batch file per KW_UNITY_BATCH_SIZE of them (in their order),
# each including its files in turn, followed by the sources that are not C++
# or are kept on their own; otherwise the sources as given.
#
# The batch files are written here rather than by CMake's own unity build,
# which includes each file by its absolute path: a batch then differs from one
# clone to the next, and the compiler cache (which takes paths inside the
# clone relative to it) misses every batch in a fresh clone. These batches
# include their files by paths relative to the batch file, so every clone
# writes the same text. A batch is written again only when its text changes.
function(kw_unity_sources out target)
  set(${out} ${ARGN} PARENT_SCOPE)
  if(NOT KW_UNITY_TESTS)
    return()
  endif()
  kw_cxx_source_count(count ${ARGN})
  if(count LESS 2)
    return()
  endif()
  set(batched "")
  set(rest "")
  foreach(source IN LISTS ARGN)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUDE)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT skip)
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND batched "${path}")
    else()
      list(APPEND rest "${source}")
    endif()
  endforeach()
  kw_write_unity_batches(batches "${CMAKE_CURRENT_BINARY_DIR}/${target}.unity" "Test files of ${target}"
    "${KW_UNITY_BATCH_SIZE}" ${batched})
  set(${out} ${batches} ${rest} PARENT_SCOPE)
endfunction()

# kw_write_unity_batches(<out> <folder> <title> <size> <path> ...)
# Writes <folder>/batch_<i>.cpp, each including <size> of the files in turn,
# and gives the batch paths.
function(kw_write_unity_batches out folder title size)
  set(batches "")
  set(batch "")
  foreach(path IN LISTS ARGN)
    list(APPEND batch "${path}")
    list(LENGTH batch in_batch)
    if(in_batch EQUAL size)
      list(LENGTH batches index)
      kw_write_unity_batch(file "${folder}/batch_${index}.cpp" "${title}" "" ${batch})
      list(APPEND batches "${file}")
      set(batch "")
    endif()
  endforeach()
  if(batch)
    list(LENGTH batches index)
    kw_write_unity_batch(file "${folder}/batch_${index}.cpp" "${title}" "" ${batch})
    list(APPEND batches "${file}")
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# kw_write_unity_batch(<out> <file> <title> <renamed names> <path> ...)
# Writes one batch that includes the files in turn by paths relative to it,
# so that every clone writes the same text (the batch is rewritten only when
# its text changes). Each of <renamed names> is renamed per file by a macro
# around its include, so that files defining such a name each can share it.
function(kw_write_unity_batch out file title renamed)
  get_filename_component(folder "${file}" DIRECTORY)
  set(text "")
  set(index 0)
  foreach(path IN LISTS ARGN)
    file(RELATIVE_PATH relative "${folder}" "${path}")
    foreach(name IN LISTS renamed)
      string(APPEND text "#define ${name} ${name}_of_file_${index}\n")
    endforeach()
    string(APPEND text "#include \"${relative}\"\n")
    foreach(name IN LISTS renamed)
      string(APPEND text "#undef ${name}\n")
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  file(CONFIGURE OUTPUT "${file}"
    CONTENT "/* ${title} compiled together (written by the build). */\n${text}"
    @ONLY)
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# Unity builds of the libraries.
#
# Most of a library's compile time, too, is the headers each of its files
# includes (Eigen, OpenCV, the layers' own). A static library of two or more
# C++ files is compiled from batches of up to KW_UNITY_LIBRARY_BATCH_SIZE files
# in every tree. The batches are made when the library's folder has been read,
# so that source properties set after the library was declared are seen.
#
# A file stays on its own when sharing a translation unit could change what it
# or its neighbours compile to: it has source properties of its own (compile
# options, definitions, include folders, object dependencies), is generated,
# is marked SKIP_UNITY_BUILD_INCLUDE, opens a namespace with a using-directive
# at file scope, has a pragma, or defines a macro it does not undefine again.
# A file that mentions a name which an earlier file of the batch defines at
# file scope (at a line's start: a function, constant, variable, alias or
# type) starts a new batch, so that no name of one file can clash with or
# stand in for a name of the next (a helper of the same name, or a type the
# next file takes from a header). The names of KW_UNITY_RENAMED_NAMES, which many files
# define each (their log source), are instead renamed per file in a batch.
option(KW_UNITY_LIBRARIES "Compile the libraries' sources in batches (unity build)" ON)
set(KW_UNITY_LIBRARY_BATCH_SIZE 8 CACHE STRING "Number of library files compiled together in one batch")
set(KW_UNITY_RENAMED_NAMES kSource kLogSource)

# kw_unity_library(<target>): batches <target>'s sources once its folder has been read.
function(kw_unity_library target)
  if(KW_UNITY_LIBRARIES)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kw_unity_batch_library [[${target}]])")
  endif()
endfunction()

# kw_unity_file_names(<out> <source> <text>): the names the C++ file of
# contents <text> defines at file scope, or ALONE when it must be compiled on
# its own (see above).
function(kw_unity_file_names out source text)
  set(${out} ALONE PARENT_SCOPE)
  foreach(property SKIP_UNITY_BUILD_INCLUDE GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
      INCLUDE_DIRECTORIES OBJECT_DEPENDS)
    get_source_file_property(value "${source}" ${property})
    if(value)
      return()
    endif()
  endforeach()
  if(text MATCHES "(^|\n)using namespace" OR text MATCHES "#[ \t]*pragma")
    return()
  endif()
  string(REGEX MATCHALL "#[ \t]*define[ \t]+[A-Za-z_][A-Za-z_0-9]*" defines "${text}")
  foreach(define IN LISTS defines)
    string(REGEX REPLACE ".*define[ \t]+" "" name "${define}")
    if(NOT text MATCHES "#[ \t]*undef[ \t]+${name}([^A-Za-z_0-9]|$)")
      return()
    endif()
  endforeach()
  set(names "")
  set(identifier "[A-Za-z_][A-Za-z_0-9]*")
  # Functions whose name follows their return type on the line, or starts it.
  string(REGEX MATCHALL "\n[A-Za-z_][^\n;{}()=]*[ \t*&]${identifier}\\(" found "${text}")
  string(REGEX MATCHALL "\n${identifier}\\(" more "${text}")
  # Constants, variables, aliases and types.
  string(REGEX MATCHALL "\n(static |inline |constexpr |const )+[^\n=;(]*[ \t*&]${identifier}[ \t]*(=|;|\\[|\\{)"
    values "${text}")
  string(REGEX MATCHALL "\nusing ${identifier} =" aliases "${text}")
  string(REGEX MATCHALL "\n(struct|class|enum class|enum|union) ${identifier}" types "${text}")
  foreach(match IN LISTS found more values aliases types)
    string(REGEX REPLACE "[ \t]*[=;[{(]$" "" match "${match}")
    string(REGEX REPLACE ".*[^A-Za-z_0-9]" "" name "${match}")
    # Upper-case names are macros invoked at file scope, not definitions.
    if(NOT name IN_LIST KW_UNITY_RENAMED_NAMES AND NOT name MATCHES "^[A-Z0-9_]+$")
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(kw_unity_batch_library target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(unity_folder "${CMAKE_CURRENT_BINARY_DIR}/${target}.unity")
  set(rest "")
  set(batches "")
  set(batch "")
  set(batch_names "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
    # Files that are not C++ sources, or not there when the build is
    # configured (generated), are compiled as they are.
    set(text "")
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS "${path}")
      file(READ "${path}" text)
    endif()
    if(text STREQUAL "")
      list(APPEND rest "${source}")
      continue()
    endif()
    kw_unity_file_names(names "${source}" "${text}")
    if(names STREQUAL "ALONE")
      list(APPEND rest "${source}")
      continue()
    endif()
    set(clash FALSE)
    foreach(name IN LISTS batch_names)
      if(text MATCHES "(^|[^A-Za-z_0-9])${name}([^A-Za-z_0-9]|$)")
        set(clash TRUE)
        break()
      endif()
    endforeach()
    list(LENGTH batch size)
    if(clash OR size EQUAL KW_UNITY_LIBRARY_BATCH_SIZE)
      kw_unity_close_batch()
    endif()
    list(APPEND batch "${path}")
    list(APPEND batch_names ${names})
  endforeach()
  kw_unity_close_batch()
  list(LENGTH batches count)
  if(count EQUAL 0)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${batches} ${rest})
endfunction()

# Ends the batch being filled in kw_unity_batch_library: a batch of one file
# is compiled as that file.
macro(kw_unity_close_batch)
  list(LENGTH batch kw_unity_size)
  if(kw_unity_size EQUAL 1)
    list(APPEND rest "${batch}")
  elseif(kw_unity_size GREATER 1)
    list(LENGTH batches kw_unity_index)
    kw_write_unity_batch(kw_unity_file "${unity_folder}/batch_${kw_unity_index}.cpp" "Sources of ${target}"
      "${KW_UNITY_RENAMED_NAMES}" ${batch})
    list(APPEND batches "${kw_unity_file}")
  endif()
  set(batch "")
  set(batch_names "")
endmacro()
