#pragma once

#include <QImage>

enum class TButtonPicture {
    Save,
    Open,
    Modulator,
    FrequencyLeft,
    FrequencyRight,
    LevelLeft,
    LevelRight
};

// The 20 x 20 pictures of the front panel's buttons: 8 bits per pixel holding 16 colours, entry 0
// transparent. The channels share their setup pictures.
QImage ButtonPicture(TButtonPicture which);
