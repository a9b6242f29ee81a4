#include "i18n/HtmlHelp.h"

namespace {
std::function<void(int)>& helpHandler() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void ShowHelp(int topic) {
    if (helpHandler()) helpHandler()(topic);
}

void ShowClassicHelp(int topic) {
    if (helpHandler()) helpHandler()(topic);
}

void SetHelpHandler(std::function<void(int topic)> handler) {
    helpHandler() = std::move(handler);
}
