#pragma once

#include "panel/Main.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

// The front panel as the tests reach it: its instrument, its public parts, and its controls
// found by their object names and worked as the user works them.
class TPanelUnderTest : public TZentavo {
public:
    template <class T> T* Named(const char* name) const {
        T* child = findChild<T*>(QString::fromLatin1(name));
        Q_ASSERT(child);
        return child;
    }
    TPushArea* Area(int tag) const {
        for (TPushArea* area : findChildren<TPushArea*>())
            if (area->Tag == tag) return area;
        return nullptr;
    }

    QComboBox* const DeviceCombo = Named<QComboBox>("DeviceCombo");
    QComboBox* const FileCombo = Named<QComboBox>("FileCombo");
    TSpinField* const DirektSpinL = Named<TSpinField>("DirektSpinL");
    TSpinField* const DirektSpinR = Named<TSpinField>("DirektSpinR");
    TSpinField* const PhaseSpin = Named<TSpinField>("PhaseSpin");
    QLineEdit* const DummyEdit = Named<QLineEdit>("DummyEdit");
    QLabel* const OutputLabel = Named<QLabel>("OutputLabel");
    TLedLamp* const PowerLamp = Named<TLedLamp>("PowerLamp");
    TLedLamp* const ChangedLED = Named<TLedLamp>("ChangedLED");
    QMenu* const SetupPopup = Named<QMenu>("SetupPopup");

    // The user's choice in a list: the entry shown now, chosen again.
    void DeviceComboChange() { emit DeviceCombo->activated(DeviceCombo->currentIndex()); }
    void FileComboChange() { emit FileCombo->activated(FileCombo->currentIndex()); }
    // The buttons and menu entries.
    void ModulatorBtnClick() { Named<QToolButton>("ModulatorBtn")->click(); }
    void OpenBtnClick() { Named<QToolButton>("OpenBtn")->click(); }
    void SaveBtnClick() { Named<QToolButton>("SaveBtn")->click(); }
    void ChooseBackground() { Named<QAction>("Einstellungen1")->trigger(); }
    void ChooseTextColour() { Named<QAction>("Textfarbe1")->trigger(); }
    void OpenLeftFrequencyController() { Named<QToolButton>("FLBtn")->click(); }
};
