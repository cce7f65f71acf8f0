# The JUCE settings every target of ours compiles with, whether it builds the plug-in, hosts it
# or tests it: one place, so the plug-in, the tools and the tests cannot drift apart.
add_library(dodizu_juce_common INTERFACE)
target_compile_definitions(dodizu_juce_common INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0)
target_link_libraries(dodizu_juce_common INTERFACE
    juce::juce_recommended_config_flags
    dodizu::juce_system_libs)
add_library(dodizu::juce_common ALIAS dodizu_juce_common)
