#pragma once

#include "panel/Main.h"

// The front panel with its inner parts (handlers, controls, state) opened for the tests.
class TPanelUnderTest : public TZentavo {
public:
    using TZentavo::ApplyHighResolution;
    using TZentavo::ApplyPreset;
    using TZentavo::Area;
    using TZentavo::Bitmapfile;
    using TZentavo::ChangedLED;
    using TZentavo::ChooseBackground;
    using TZentavo::ChooseTextColour;
    using TZentavo::CollectPreset;
    using TZentavo::CurrentPreset;
    using TZentavo::DecimalSeparator;
    using TZentavo::DeviceCombo;
    using TZentavo::DeviceComboChange;
    using TZentavo::DirektSpinL;
    using TZentavo::DirektSpinR;
    using TZentavo::DummyEdit;
    using TZentavo::FileCombo;
    using TZentavo::FileComboChange;
    using TZentavo::FillPresetList;
    using TZentavo::FormKeyDown;
    using TZentavo::FSetupLModeChange;
    using TZentavo::FSetupRModeChange;
    using TZentavo::LoadBackground;
    using TZentavo::ModulatorBtnClick;
    using TZentavo::OpenBtnClick;
    using TZentavo::OpenDialogTitle;
    using TZentavo::OpenFrequencyController;
    using TZentavo::OpenLevelController;
    using TZentavo::OutputLabel;
    using TZentavo::PhaseSpin;
    using TZentavo::PowerLamp;
    using TZentavo::RDownShapeMouseDown;
    using TZentavo::RDownShapeMouseUp;
    using TZentavo::RemoteServer;
    using TZentavo::RepeatCount;
    using TZentavo::RepeatShape;
    using TZentavo::RTimer;
    using TZentavo::RTimerTimer;
    using TZentavo::SaveBtnClick;
    using TZentavo::SaveDialogTitle;
    using TZentavo::SaveState;
    using TZentavo::SetupPopup;
    using TZentavo::TextFarbe;
};
