# zentavo_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [AUDIO] [CORE])
# One ctest per GoogleTest binary. Tests run on Qt's offscreen platform. An AUDIO test runs once
# on each private sound server of ZENTAVO_SOUND_SERVERS, as NAME.SERVER, one test at a time. A
# CORE test has a main with Qt Core only, so that it links no more of Qt than its libraries.

# The private sound servers (testing/audio/server-start) whose programs are installed:
#   pulse, pulse_norewinds  PulseAudio with a rewinding and with a non-rewinding null sink
#   pipewire                PipeWire with its pulse server, WirePlumber and a private D-Bus
# Where one is missing its real-audio tests are left out, except in CI, which runs all three.
find_program(ZENTAVO_PAREC parec)
find_program(ZENTAVO_PACAT pacat)
find_program(ZENTAVO_PACTL pactl)
find_program(ZENTAVO_PULSEAUDIO pulseaudio)
find_program(ZENTAVO_PIPEWIRE pipewire)
find_program(ZENTAVO_PIPEWIRE_PULSE pipewire-pulse)
find_program(ZENTAVO_WIREPLUMBER wireplumber)
find_program(ZENTAVO_DBUS_DAEMON dbus-daemon)
set(ZENTAVO_SOUND_SERVERS)
set(missing)
foreach(tool PAREC PACAT PACTL)
    if(NOT ZENTAVO_${tool})
        string(TOLOWER ${tool} program)
        list(APPEND missing ${program})
    endif()
endforeach()
if(NOT missing)
    if(ZENTAVO_PULSEAUDIO)
        list(APPEND ZENTAVO_SOUND_SERVERS pulse pulse_norewinds)
    else()
        list(APPEND missing pulseaudio)
    endif()
    if(ZENTAVO_PIPEWIRE AND ZENTAVO_PIPEWIRE_PULSE AND ZENTAVO_WIREPLUMBER AND ZENTAVO_DBUS_DAEMON)
        list(APPEND ZENTAVO_SOUND_SERVERS pipewire)
    else()
        list(APPEND missing "pipewire, pipewire-pulse, wireplumber or dbus-daemon")
    endif()
endif()
if(missing)
    list(JOIN missing ", " missing)
    if(DEFINED ENV{CI})
        message(FATAL_ERROR "The real-audio tests need: ${missing}")
    endif()
    set(servers none)
    if(ZENTAVO_SOUND_SERVERS)
        list(JOIN ZENTAVO_SOUND_SERVERS ", " servers)
    endif()
    message(STATUS "Not found: ${missing}; the real-audio tests run on: ${servers}")
endif()
# Each server's runtime folder, its fixture's name and its test label.
set(ZENTAVO_SOUND_RUNTIME ${CMAKE_BINARY_DIR}/sound-servers)

function(zentavo_add_test name)
    cmake_parse_arguments(T "AUDIO;CORE" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(T_AUDIO AND NOT ZENTAVO_SOUND_SERVERS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    if(T_CORE)
        target_link_libraries(${name} PRIVATE zentavo_testmain_core ${T_LIBS})
    else()
        target_link_libraries(${name} PRIVATE zentavo_testmain ${T_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(env "QT_QPA_PLATFORM=offscreen" "ZENTAVO_OUT=${ZENTAVO_OUT}")
    if(NOT T_AUDIO)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}"
                                                TIMEOUT 600)
        return()
    endif()
    list(REMOVE_ITEM T_LABELS audio)
    foreach(server IN LISTS ZENTAVO_SOUND_SERVERS)
        set(runtime ${ZENTAVO_SOUND_RUNTIME}/${server})
        add_test(NAME ${name}.${server} COMMAND ${name})
        # Alone: a CPU loaded by other tests stretches the fades and the sound server's timing.
        set_tests_properties(${name}.${server} PROPERTIES
            ENVIRONMENT "${env};XDG_RUNTIME_DIR=${runtime};PULSE_SERVER=unix:${runtime}/pulse/native;ZENTAVO_AUDIO_TEST=1;ZENTAVO_SOUND_SERVER=${server}"
            LABELS "audio;${server};${T_LABELS}" FIXTURES_REQUIRED sound_${server}
            RESOURCE_LOCK audio RUN_SERIAL TRUE TIMEOUT 600)
        # The sound servers' client libraries are not built with ThreadSanitizer.
        if(ZENTAVO_TSAN)
            set_property(TEST ${name}.${server} PROPERTY ENVIRONMENT_MODIFICATION
                "TSAN_OPTIONS=string_append: suppressions=${CMAKE_SOURCE_DIR}/testing/audio/tsan.supp")
        endif()
    endforeach()
endfunction()
