#pragma once

#include <vantrel/vantrel2.h>

#include <QString>

#include <variant>

// How the program holds the link, from its command line: the link mode and
// the code page of the wire.
namespace pmsbench {

struct LinkSetup
{
    vantrel::LinkMode mode = vantrel::LinkMode::Classic;
    QString encoding = QStringLiteral("ISO-8859-1");
    int clockToleranceMinutes = 5; // how far the interface's clock may be off
    int resyncPace = 0; // resync records a second; 0: at once
    int silenceLimitSeconds = 0; // an up link silent this long is warned about; 0: never
    bool closeSilent = false; // and ended
    QString hotelFile; // standard mode: where the hotel is kept beyond the run; empty: in memory

    // Gives the control the mode and the code page, and the hotel's file:
    // throws LinkError for a file that cannot be the hotel's.
    void applyTo(vantrel::VANTREL2 &link) const;
};

// Reads the values of --link-mode and --encoding; a problem is told as the
// operator reads it, naming the option.
std::variant<LinkSetup, QString> linkSetupOf(const QString &mode, const QString &encoding);

} // namespace pmsbench
