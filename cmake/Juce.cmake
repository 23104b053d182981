# Debian's JUCE package accepts only its exact version in find_package, so ask without one
# and check the major version here.
find_package(JUCE CONFIG REQUIRED)
if(NOT JUCE_VERSION MATCHES "^7\\.")
    message(FATAL_ERROR "Ravquin builds against JUCE 7 (found ${JUCE_VERSION})")
endif()

# JUCE 7.0.5's LV2 client reads no time:barBeat, so a host that sends no time:beat (Ardour) loses
# the position within the bar. The LV2 wrapper compiles a patched copy of that one source, made
# in the build tree at configure time; the installed JUCE is only read.
function(ravquin_patch_lv2_client)
    set(patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/lv2-client-bar-beat.patch")
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    set(wrapper "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    # Every wrapper target lists all the client sources; each compiles only under its own format.
    get_target_property(wrapper_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FIND wrapper_sources "${wrapper}" wrapper_index)
    if(wrapper_index EQUAL -1 OR NOT EXISTS "${client}")
        message(FATAL_ERROR "The LV2 client patch (${patch_file}) expects JUCE's LV2 wrapper to compile ${wrapper}, "
                            "which includes ${client}; this JUCE ${JUCE_VERSION} compiles '${wrapper_sources}'.")
    endif()
    find_program(RAVQUIN_PATCH_PROGRAM patch)
    if(NOT RAVQUIN_PATCH_PROGRAM)
        message(FATAL_ERROR "Applying ${patch_file} needs the program 'patch' (Debian package patch).")
    endif()

    set(patched_dir "${CMAKE_BINARY_DIR}/juce-patched")
    set(work_copy "${patched_dir}/work/juce_LV2_Client.cpp")
    file(MAKE_DIRECTORY "${patched_dir}/work")
    file(COPY_FILE "${client}" "${work_copy}")
    execute_process(
        COMMAND "${RAVQUIN_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=- "${work_copy}" "${patch_file}"
        RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "The LV2 client patch ${patch_file} does not apply to ${client} (JUCE ${JUCE_VERSION}):\n${patch_output}")
    endif()
    # Only a changed result is written, so configuring again recompiles nothing.
    file(COPY_FILE "${work_copy}" "${patched_dir}/juce_LV2_Client.cpp" ONLY_IF_DIFFERENT)
    list(REMOVE_AT wrapper_sources ${wrapper_index})
    list(INSERT wrapper_sources ${wrapper_index} "${patched_dir}/juce_LV2_Client.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${wrapper_sources}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${client}")
endfunction()
ravquin_patch_lv2_client()

set(RAVQUIN_LV2_URI "https://varnholt-audio.example/plugins/ravquin")

# Debian's JUCE config does not link FLAC or Ogg Vorbis; no web view or curl is wanted.
set(RAVQUIN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# A sanitizer build (-DRAVQUIN_SANITIZER=thread, or address,undefined) instruments JUCE and our
# code alike; set before any target exists so every one of them gets it.
set(RAVQUIN_SANITIZER "" CACHE STRING "Sanitizers for the whole build, comma-separated (thread, or address,undefined), empty for none")
if(RAVQUIN_SANITIZER)
    # Accept a CMake list too; the compiler wants one comma-separated argument.
    string(REPLACE ";" "," ravquin_sanitizers "${RAVQUIN_SANITIZER}")
    add_compile_options(-fsanitize=${ravquin_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ravquin_sanitizers})
    # The undefined-behaviour checks only report and carry on by default; a fault must fail the run.
    if(ravquin_sanitizers MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=all)
        add_link_options(-fno-sanitize-recover=all)
    endif()
endif()

set(RAVQUIN_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# JUCE 7.0.5 ignores the LV2URI argument of juce_add_plugin: its settings check defines the URI
# as the bare plug-in name before the generated header is read, and hosts reject that relative
# URI. Define our absolute URI for every unit that builds the plug-in.
function(ravquin_fix_lv2_uri target uri)
    target_compile_definitions(${target} PUBLIC "JucePlugin_LV2URI=\"${uri}\"")
endfunction()

# JUCE 7.0.5's manifest helper writes choice scale points with normalised values and lists a
# preset for a program without a name; mended after the helper, which runs first on every link.
function(ravquin_mend_lv2_description lv2_target)
    add_custom_command(TARGET ${lv2_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} "-DBUNDLE=$<TARGET_FILE_DIR:${lv2_target}>"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Lv2Description.cmake"
        VERBATIM)
endfunction()

# Tests and benchmarks link the shared-code library; JUCE's module targets are linked into it
# privately (so JUCE compiles once), so consumers take its include paths and definitions here.
function(ravquin_use_shared_code target)
    target_link_libraries(${target} PRIVATE Ravquin)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Ravquin,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Ravquin,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Ravquin,COMPILE_OPTIONS>)
endfunction()
