# kw_enable_objcxx(): Objective-C++ in the calling directory, compiled by the
# configuration's C++ compiler with the configuration's C++ flags. CMake 3.25
# gives GCC's Objective-C++ on Linux no shared-library name or run path flags
# of its own; they are those of C++.
macro(kw_enable_objcxx)
  if(NOT CMAKE_OBJCXX_COMPILER)
    set(CMAKE_OBJCXX_COMPILER ${CMAKE_CXX_COMPILER})
  endif()
  if(KW_CCACHE)
    set(CMAKE_OBJCXX_COMPILER_LAUNCHER ${KW_CCACHE})
  endif()
  enable_language(OBJCXX)
  set(CMAKE_OBJCXX_FLAGS "${CMAKE_CXX_FLAGS}")
  foreach(kw_objcxx_var SHARED_LIBRARY_SONAME SHARED_LIBRARY_RUNTIME SHARED_LIBRARY_RPATH_LINK
                        EXECUTABLE_RUNTIME EXECUTABLE_RPATH_LINK)
    if(NOT CMAKE_${kw_objcxx_var}_OBJCXX_FLAG)
      set(CMAKE_${kw_objcxx_var}_OBJCXX_FLAG "${CMAKE_${kw_objcxx_var}_CXX_FLAG}")
    endif()
  endforeach()
  foreach(kw_objcxx_var SHARED_LIBRARY_RUNTIME EXECUTABLE_RUNTIME)
    if(NOT CMAKE_${kw_objcxx_var}_OBJCXX_FLAG_SEP)
      set(CMAKE_${kw_objcxx_var}_OBJCXX_FLAG_SEP "${CMAKE_${kw_objcxx_var}_CXX_FLAG_SEP}")
    endif()
  endforeach()
endmacro()
