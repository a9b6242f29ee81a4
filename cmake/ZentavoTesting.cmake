# zentavo_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [AUDIO])
# One ctest per GoogleTest binary. Tests run on Qt's offscreen platform; AUDIO tests need the
# private PulseAudio daemon of the audio fixture and run one at a time.
# The real-audio tests need PulseAudio's daemon for their private null sink. Where it is missing
# (a desktop that keeps PipeWire's server) they are left out, except in CI, which must run them.
find_program(ZENTAVO_PULSEAUDIO pulseaudio)
if(NOT ZENTAVO_PULSEAUDIO)
    if(DEFINED ENV{CI})
        message(FATAL_ERROR "pulseaudio is needed for the real-audio tests")
    endif()
    message(STATUS "pulseaudio not found: the real-audio tests are left out")
endif()

function(zentavo_add_test name)
    cmake_parse_arguments(T "AUDIO" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(T_AUDIO AND NOT ZENTAVO_PULSEAUDIO)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE zentavo_testmain ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen" "ZENTAVO_OUT=${ZENTAVO_OUT}")
    if(T_AUDIO)
        list(APPEND env "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/pulse-runtime"
             "PULSE_SERVER=unix:${CMAKE_BINARY_DIR}/pulse-runtime/pulse/native"
             "ZENTAVO_AUDIO_TEST=1")
        # Alone: a CPU loaded by other tests stretches the fades and the sound server's timing.
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED pulse RESOURCE_LOCK audio
                                                RUN_SERIAL TRUE)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()
