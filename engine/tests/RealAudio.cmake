# Tests that play through PortAudio into the private PulseAudio daemon (fixture "pulse").
zentavo_add_test(realaudio_tests
    SOURCES tests/realaudio_tests.cpp
    LIBS zentavo_engine zentavo_audiotest LABELS "audio;engine" AUDIO)
