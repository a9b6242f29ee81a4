#pragma once

#include <functional>

// Opens the manual at a numbered topic; never reports an error to the caller.
void ShowHelp(int topic);

// Opens the classic form of the manual at a topic, skipping the compiled one.
void ShowClassicHelp(int topic);

// The program installs what opening the manual means; until then a request does nothing.
// Tests install a recorder.
void SetHelpHandler(std::function<void(int topic)> handler);
