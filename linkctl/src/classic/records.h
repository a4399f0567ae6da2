#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The outbound record texts, without framing. Values go in exactly as given:
// nothing is trimmed, checked or escaped. The builders whose record needs a
// room give nothing for an empty room number.
namespace vantrel::records {

QString wakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime);
QString wakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime);
std::optional<QString> checkin(const QString &roomno, const QString &guestname, const QString &guestlanguage,
                               bool guestshare);
QString guestChange();
std::optional<QString> checkout(const QString &roomno, bool guestshare);
std::optional<QString> doNotDisturb(const QString &roomno, bool dnd);
std::optional<QString> phoneBarring(const QString &roomno, const QString &barstatus);
std::optional<QString> messageToPhone(const QString &roomno, qint32 messageno, const QString &message);

// The link-alive reply to a link start, carrying the given local date and time.
QString linkAlive(const QDateTime &now);
// The link end the bench sends when it ends the link itself.
QString linkEnd(const QDateTime &now);

} // namespace vantrel::records
