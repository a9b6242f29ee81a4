/*
 * Sends notices to an installed reporter, or to stderr when there is none or stderr-only is set.
 * All functions share one static state without a lock.
 */
#include "common/Report.h"

#include <cstdio>
#include <utility>

namespace {
struct TSeam {
    TReport report;
    bool stderrOnly = false;
};

TSeam& seam() {
    static TSeam installed;
    return installed;
}
} // namespace

void Report(const TNotice& notice) {
    if (seam().report && !seam().stderrOnly)
        seam().report(notice);
    else
        ReportOnStderr(notice);
}

void ReportOnStderr(const TNotice& notice) {
    const QString& name = notice.source.isEmpty() ? notice.title : notice.source;
    std::fprintf(stderr, "%s: %s\n", name.toLocal8Bit().constData(),
                 notice.text.toLocal8Bit().constData());
}

void ReportOnStderrOnly() {
    seam().stderrOnly = true;
}

// Clears stderr-only while installed. Installs must end in reverse order, because each puts back
// the state it found.
TReportInstall::TReportInstall(TReport report)
    : former(std::exchange(seam().report, std::move(report))),
      formerStderrOnly(std::exchange(seam().stderrOnly, false)) {}

TReportInstall::~TReportInstall() {
    seam().report = std::move(former);
    seam().stderrOnly = formerStderrOnly;
}
