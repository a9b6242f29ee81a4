# Tests that play through PortAudio into the private PulseAudio daemon (fixture "pulse").
zentavo_add_test(realaudio_tests
    SOURCES tests/realaudio_tests.cpp
    LIBS zentavo_engine zentavo_audiotest LABELS "audio;engine" AUDIO)

# The two threads of the wave-out device under load; CI runs it again with ThreadSanitizer.
zentavo_add_test(tsan_tests
    SOURCES tests/tsan_tests.cpp
    LIBS zentavo_engine zentavo_audiotest LABELS "tsan;engine;audio" AUDIO)
# PulseAudio's client libraries are not built with ThreadSanitizer; their frames are suppressed.
if(TEST tsan_tests)
    set_property(TEST tsan_tests PROPERTY ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=string_append: suppressions=${CMAKE_SOURCE_DIR}/testing/audio/tsan.supp")
endif()
