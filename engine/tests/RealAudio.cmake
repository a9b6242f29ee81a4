# Tests that play into each private sound server.
zentavo_add_test(realaudio_tests
    SOURCES tests/realaudio_tests.cpp
    LIBS zentavo_engine zentavo_audiotest LABELS "audio;engine" AUDIO)

# The two threads of the wave-out device under load; CI runs it again with ThreadSanitizer.
zentavo_add_test(tsan_tests
    SOURCES tests/tsan_tests.cpp
    LIBS zentavo_engine zentavo_audiotest LABELS "tsan;engine;audio" AUDIO)
