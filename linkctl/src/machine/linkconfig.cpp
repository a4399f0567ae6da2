#include "machine/linkmachine.h"

#include "standard/readers.h"
#include "standard/recordtext.h"
#include "wire/wire.h"

#include <algorithm>

// The link configuration: the LC an interface asks for with request bits
// (RT) in its LD, sent after its closing LA and before the bench's LA.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

// The RT bits and the field each asks for; 2, 8 and 64 ask for nothing.
enum RequestBit : qint64 {
    PaymentMethods = 1, // RP
    PmsVersion = 4, // A1
    ProgramVersion = 16, // A2
    DriverVersion = 32, // A3
    Timeouts = 128, // A0
};

QString valueProblem(const QString &name, const QString &value, qsizetype most, bool inList)
{
    if (value.isEmpty())
        return QStringLiteral("%1 is empty").arg(name);
    if (value.size() > most)
        return QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(name, value).arg(most);
    if (std::any_of(value.begin(), value.end(),
                    [&](QChar c) { return c == u'|' || (inList && c == u',') || isControl(c.unicode()); }))
        return QStringLiteral("%1 \"%2\" holds \"|\"%3 or a control character")
            .arg(name, showControls(value), inList ? QStringLiteral(", \",\"") : QString());
    return {};
}

QString versionOr(const QString &version)
{
    return version.isEmpty() ? QStringLiteral(VANTREL_VERSION) : version;
}

} // namespace

QString LinkConfiguration::problem() const
{
    if (QString p = valueProblem(QStringLiteral("the hotel ID"), hotelId, MaxHotelId, false); !p.isEmpty())
        return p;
    if (paymentMethods.isEmpty())
        return QStringLiteral("no payment method given");
    if (paymentMethods.size() > MaxPaymentMethods)
        return QStringLiteral("%1 payment methods, more than %2").arg(paymentMethods.size()).arg(MaxPaymentMethods);
    for (const QString &method : paymentMethods) {
        if (QString p = valueProblem(QStringLiteral("a payment method"), method, MaxValue, true); !p.isEmpty())
            return p;
    }
    for (const QString &version : {pmsVersion, programVersion, driverVersion}) {
        // Empty is the bench's own.
        if (QString p = valueProblem(QStringLiteral("a version"), version, MaxValue, true);
            !version.isEmpty() && !p.isEmpty())
            return p;
    }
    return {};
}

std::variant<LinkConfiguration, QString> LinkConfiguration::of(const QString &hotelId,
                                                               const QStringList &paymentMethods,
                                                               const QStringList &versions)
{
    LinkConfiguration configuration;
    if (!hotelId.isEmpty())
        configuration.hotelId = hotelId;
    if (!paymentMethods.isEmpty())
        configuration.paymentMethods = paymentMethods;
    if (versions.size() > 3)
        return QStringLiteral("%1 versions, more than the three of an LC (A1, A2, A3)").arg(versions.size());
    // Here an empty one would be taken for the bench's own.
    if (versions.contains(QString()))
        return QStringLiteral("a version is empty");
    configuration.pmsVersion = versions.value(0);
    configuration.programVersion = versions.value(1);
    configuration.driverVersion = versions.value(2);
    if (QString problem = configuration.problem(); !problem.isEmpty())
        return problem;
    return configuration;
}

// In the order of the bits, PH last, as the standard's own example has it.
QString LinkConfiguration::record(qint64 requestBits) const
{
    QStringList fields;
    if (requestBits & PaymentMethods)
        fields.append(u"RP"_s + paymentMethods.join(u','));
    if (requestBits & PmsVersion)
        fields.append(u"A1"_s + versionOr(pmsVersion));
    if (requestBits & ProgramVersion)
        fields.append(u"A2"_s + versionOr(programVersion));
    if (requestBits & DriverVersion)
        fields.append(u"A3"_s + versionOr(driverVersion));
    if (requestBits & Timeouts)
        fields.append(u"A0"_s + QString::number(eftTimeoutSeconds) + u';' + QString::number(dlsTimeoutSeconds));
    fields.append(u"PH"_s + hotelId);
    return recordText(u"LC"_s, fields);
}

// An RT that does not read asks for nothing but the hotel ID, which goes
// whenever RT does; the rules tell the interface of it.
void LinkMachine::sendLinkConfiguration(Actions &actions)
{
    if (!m_requestBits)
        return;
    const Reading bits = readDigits(*m_requestBits, Sign::Unsigned);
    const QString record
        = m_linkConfiguration.record(bits.status == Reading::Read && m_requestBits->size() <= 4 ? bits.value : 0);
    send(actions, record);
    notify(actions, LinkConfigured{record});
}

} // namespace vantrel::standard
