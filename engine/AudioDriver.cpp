/*
 * Lists the sound outputs and keeps at most one of them open for playing. The constructor reads
 * the names once; SetDeviceID picks a device and open() starts it, with isOpen guarding every use
 * of the handle in Output. A failure to open, or one found later by CheckDevice, leaves the driver
 * closed and is reported to the user. Mark and Audible work as a pair, tied together by a count of
 * openings.
 */
#include "engine/AudioDriver.h"

#include "common/Report.h"

TAudioDriver::TAudioDriver(IWaveOut& device, const QString& noDeviceText) : waveOut(device) {
    ReadDeviceNames(noDeviceText);
}

TAudioDriver::~TAudioDriver() = default;

void TAudioDriver::ReadDeviceNames(const QString& noDeviceText) {
    // A negative count is taken as no devices, which leaves just the entry for no device.
    MaxDeviceID = std::max(0, waveOut.numDevs());
    DeviceNames = {noDeviceText};
    FullDeviceNames = {noDeviceText};
    for (int d = 0; d < MaxDeviceID; ++d) {
        WaveOutCaps caps;
        if (waveOut.getDevCaps(d, caps) != MMSYSERR_NOERROR) {
            // Keeps list entry k on device k - 1 even when a device cannot be asked.
            const QString placeholder = QString("(%1)").arg(d);
            DeviceNames << placeholder;
            FullDeviceNames << placeholder;
            continue;
        }
        if (caps.isDefault) DefaultDeviceID = d;
        // "Speakers (USB Audio)" gives the short name "Speakers" and the inner name "USB Audio".
        // The cut to 31 characters can remove the closing bracket, so the inner name then runs to
        // the end.
        const QString product = caps.productName.left(31).trimmed();
        QString shortName = product;
        QString inner = product;
        if (const qsizetype open = product.indexOf('('); open >= 0) {
            shortName = product.left(open).trimmed();
            inner = product.mid(open + 1).trimmed();
            if (const qsizetype close = inner.indexOf(')'); close >= 0)
                inner = inner.left(close).trimmed();
        }
        // A name that starts with "(" would leave the list entry blank.
        if (shortName.isEmpty()) shortName = product;
        const QString longName =
            caps.longName.trimmed().isEmpty() ? inner : caps.longName.trimmed();
        DeviceNames << shortName;
        FullDeviceNames << longName;
    }
}

void TAudioDriver::SetDeviceID(int id) {
    if (!validIndex(id)) {
        Close();
        fDeviceID = id;
        return;
    }
    // Remembered before Close() clears it: a new valid device is opened only if the old one was
    // playing.
    const bool wasOpen = isOpen;
    Close();
    fDeviceID = id;
    if (wasOpen) open();
}

void TAudioDriver::open() {
    if (isOpen || !validIndex(fDeviceID)) return;
    const int result = waveOut.open(Output, fDeviceID, Format);
    if (result == MMSYSERR_NOERROR) {
        isOpen = true;
        ++openings;
        return;
    }
    Output = nullptr;
    report(waveOut.errorText(result));
}

// The sound output's own words, in English. Its window waits, the thread does not: the remote
// clients are still served, and nothing runs in a second event loop while a power on is half done.
void TAudioDriver::report(const QString& message) {
    Report({.title = "Audio Device",
            .text = message.left(255),
            .icon = TNotice::TIcon::Critical,
            .wait = TNotice::TWait::Window,
            .source = "Audio Device",
            .english = true});
}

bool TAudioDriver::CheckDevice() {
    if (!isOpen) return true;
    const int result = waveOut.checkDevice(Output);
    if (result == MMSYSERR_NOERROR) return true;
    // The text is fetched first, while the output is still open.
    const QString text = waveOut.errorText(result);
    Close();
    report(text);
    return false;
}

TAudioDriver::SoundMark TAudioDriver::Mark() const {
    SoundMark mark{openings, 0};
    if (isOpen) waveOut.getToldMark(Output, mark.told);
    return mark;
}

bool TAudioDriver::Audible(const SoundMark& mark) const {
    // In doubt the answer is true: a mark from opening 2 says nothing about opening 3.
    if (!isOpen || mark.opening != openings) return true;
    bool audible = true;
    return waveOut.isAudible(Output, mark.told, audible) != MMSYSERR_NOERROR || audible;
}

void TAudioDriver::Close() {
    if (!isOpen) return;
    isOpen = false;
    // Reset comes first because a wave output refuses to close while buffers are still queued.
    waveOut.reset(Output);
    waveOut.close(Output);
    Output = nullptr;
}
