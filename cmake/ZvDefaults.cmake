# Shared compile settings for every target of the project.
add_library(zv_defaults INTERFACE)
target_compile_options(zv_defaults INTERFACE
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-unused-parameter>
  $<$<COMPILE_LANGUAGE:C>:-Wno-unused-parameter>)
target_compile_definitions(zv_defaults INTERFACE _GNU_SOURCE)

if(ZV_SANITIZE)
  set(ZV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # -O1 keeps the checks and a usable debugger view; at -O0 the transcript tests, each a few
  # dozen program runs, take minutes.
  target_compile_options(zv_defaults INTERFACE ${ZV_SAN_FLAGS} -O1)
  target_link_options(zv_defaults INTERFACE ${ZV_SAN_FLAGS})
endif()

if(ZV_FUZZ)
  # Coverage for libFuzzer in every target; the fuzz programs link its driver themselves.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT ZV_SANITIZE)
    message(FATAL_ERROR "ZV_FUZZ needs clang and ZV_SANITIZE (cmake --preset fuzz)")
  endif()
  target_compile_options(zv_defaults INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(zv_defaults INTERFACE -fsanitize=fuzzer-no-link)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer_no_main-x86_64.a
                  OUTPUT_VARIABLE ZV_FUZZER_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${ZV_FUZZER_LIBRARY}")
    message(FATAL_ERROR "libFuzzer not found (Debian: libclang-rt-dev)")
  endif()
endif()

# zv_add_defaults(target...): apply the shared settings to targets.
function(zv_add_defaults)
  foreach(t IN LISTS ARGN)
    target_link_libraries(${t} PRIVATE zv_defaults)
  endforeach()
endfunction()
