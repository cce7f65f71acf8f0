# The host-side helpers of the VST3 SDK that JUCE carries (module loading, host application,
# attribute lists, memory streams), for the code that loads the built bundle as a VST3 host
# does without any JUCE on the host side: the host tests and the component-state fuzzer.
find_package(Threads REQUIRED)

set(_dodizu_vst3_sdk "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
add_library(vst3_sdk_hosting STATIC
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/hosting/module.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/hosting/module_linux.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/utility/stringconvert.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/vst/vstinitiids.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/common/memorystream.cpp"
    "${_dodizu_vst3_sdk}/public.sdk/source/common/commonstringconvert.cpp"
    "${_dodizu_vst3_sdk}/pluginterfaces/base/funknown.cpp"
    "${_dodizu_vst3_sdk}/pluginterfaces/base/coreiids.cpp"
    "${_dodizu_vst3_sdk}/pluginterfaces/base/ustring.cpp")
target_include_directories(vst3_sdk_hosting SYSTEM PUBLIC "${_dodizu_vst3_sdk}")
target_compile_definitions(vst3_sdk_hosting PUBLIC RELEASE=1)
target_link_libraries(vst3_sdk_hosting PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)
