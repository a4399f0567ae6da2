#include "headless/junit.h"

#include "wire/wire.h"

#include <QIODevice>
#include <QXmlStreamWriter>

#include <algorithm>

namespace pmsbench {

bool writeJUnit(QIODevice *device, const QString &suiteName, const QList<Outcome> &outcomes)
{
    using Result = Outcome::Result;
    const auto count = [&](Result result) {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [result](const Outcome &o) { return o.result == result; });
    };
    double total = 0;
    for (const Outcome &outcome : outcomes)
        total += outcome.seconds;
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), suiteName);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(outcomes.size()));
    // As in the closing line: an expectation the script never reached has failed.
    xml.writeAttribute(QStringLiteral("failures"), QString::number(count(Result::Failed) + count(Result::NotReached)));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), QString::number(total, 'f', 3));
    for (const Outcome &outcome : outcomes) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), suiteName);
        xml.writeAttribute(QStringLiteral("name"), vantrel::showControls(outcome.name));
        xml.writeAttribute(QStringLiteral("time"), QString::number(outcome.seconds, 'f', 3));
        if (outcome.result == Result::Failed) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), outcome.failure);
            xml.writeCharacters(outcome.seen.join(u'\n'));
            xml.writeEndElement();
        } else if (outcome.result == Result::NotReached) {
            xml.writeEmptyElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), QStringLiteral("not reached"));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}

} // namespace pmsbench
