# JUCE's VST3 hosting and audio formats, compiled once for the tools and the hosting tests.
add_library(dodizu_juce_hosting STATIC)
target_link_libraries(dodizu_juce_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        dodizu::juce_common)
target_compile_definitions(dodizu_juce_hosting PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1)
# Consumers compile against the same headers and settings without compiling JUCE again.
target_include_directories(dodizu_juce_hosting INTERFACE
    $<TARGET_PROPERTY:dodizu_juce_hosting,INCLUDE_DIRECTORIES>)
target_compile_definitions(dodizu_juce_hosting INTERFACE
    $<TARGET_PROPERTY:dodizu_juce_hosting,COMPILE_DEFINITIONS>)
add_library(dodizu::juce_hosting ALIAS dodizu_juce_hosting)

if(DODIZU_SANITIZED AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # UBSan checks left out of the JUCE code compiled here; fatal checks cannot be suppressed at
    # run time. The file says which and why.
    target_compile_options(dodizu_juce_hosting PRIVATE
        "-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizers/ubsan-ignorelist.txt")
endif()
