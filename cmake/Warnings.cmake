# Warnings for our own sources only; JUCE's module sources compile inside the same targets,
# and their warnings are not ours to fix. Source properties belong to a directory: call this
# where the target that compiles the sources is defined.
function(dodizu_enable_warnings)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${ARGN} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
            PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
    endif()
endfunction()
