#include "commandtext.h"

#include <QStringList>
#include <QTest>

namespace pmsbench {

namespace {

QString quoted(const QString &word)
{
    return word.isEmpty() || word.contains(u' ') ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

} // namespace

QString commandText(const Command &command)
{
    using namespace command;
    const auto when = [](const QDate &date, const QTime &time) {
        return date.toString(QStringLiteral("yyMMdd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HHmmss"));
    };
    return std::visit(
        Overloaded{
            [](const Start &c) {
                return c.port ? QStringLiteral("start ") + quoted(*c.port) : QStringLiteral("start");
            },
            [](const CheckIn &c) {
                return QStringList{QStringLiteral("checkin"), quoted(c.room), quoted(c.guestname), quoted(c.language)}
                           .join(u' ')
                    + (c.share ? QStringLiteral(" share") : QString());
            },
            [](const CheckOut &c) {
                return QStringLiteral("checkout ") + quoted(c.room) + (c.share ? QStringLiteral(" share") : QString());
            },
            [&](const WakeupCall &c) {
                return QStringLiteral("wakeup ") + quoted(c.room) + u' ' + when(c.date, c.time);
            },
            [&](const WakeupCancel &c) {
                return QStringLiteral("wakeup-cancel ") + quoted(c.room) + u' ' + when(c.date, c.time);
            },
            [](const PhoneBarring &c) {
                return (c.bar ? QStringLiteral("bar ") : QStringLiteral("unbar ")) + quoted(c.room);
            },
            [](const DoNotDisturb &c) {
                return QStringLiteral("dnd ") + quoted(c.room)
                    + (c.on ? QStringLiteral(" on") : QStringLiteral(" off"));
            },
            [](const RoomChange &c) {
                if (c.from.isEmpty() && c.to.isEmpty())
                    return QStringLiteral("roomchange");
                return QStringLiteral("roomchange ") + quoted(c.from) + u' ' + quoted(c.to)
                    + (c.share ? QStringLiteral(" share") : QString());
            },
            [](const NameChange &c) {
                return QStringLiteral("namechange ") + quoted(c.room) + u' ' + quoted(c.name)
                    + (c.language.isEmpty() ? QString() : u' ' + quoted(c.language));
            },
            [](const Equipment &c) {
                QString text = QStringLiteral("equipment ") + quoted(c.room);
                if (c.classOfService)
                    text += QStringLiteral(" cos ") + QString::number(*c.classOfService);
                if (c.doNotDisturb)
                    text += *c.doNotDisturb ? QStringLiteral(" dnd on") : QStringLiteral(" dnd off");
                if (c.messageLamp)
                    text += *c.messageLamp ? QStringLiteral(" lamp on") : QStringLiteral(" lamp off");
                return text;
            },
            [](const MessageDelete &c) {
                return QStringLiteral("message-delete ") + quoted(c.room) + u' ' + QString::number(c.number);
            },
            [](const Message &c) {
                return QStringLiteral("message ") + quoted(c.room) + u' ' + QString::number(c.number) + u' '
                    + quoted(c.text);
            },
            [](const ShowLink &) { return QStringLiteral("link"); },
            [](const Resync &) { return QStringLiteral("resync"); },
            [](const NoPost &c) {
                return QStringLiteral("nopost ") + quoted(c.room)
                    + (c.on ? QStringLiteral(" on") : QStringLiteral(" off"));
            },
            [](const Answer &c) {
                switch (c.what) {
                case Answer::Postings:
                    return QStringLiteral("answer postings ")
                        + (c.status.isEmpty() ? QStringLiteral("normal") : c.status)
                        + (c.count > 0 ? u' ' + QString::number(c.count) : QString());
                case Answer::Delay:
                    return QStringLiteral("answer delay ") + QString::number(c.seconds);
                case Answer::None:
                    return QStringLiteral("answer none");
                case Answer::Normal:
                    break;
                }
                return QStringLiteral("answer normal");
            },
            [](const Audit &c) { return c.start ? QStringLiteral("audit start") : QStringLiteral("audit end"); },
            [](const Guests &) { return QStringLiteral("guests"); },
            [](const ClearLog &) { return QStringLiteral("clear"); },
            [](const Quit &) { return QStringLiteral("quit"); },
        },
        command);
}

char *toString(const Command &command)
{
    return QTest::toString(commandText(command));
}

char *toString(const std::optional<Command> &command)
{
    return command ? toString(*command) : qstrdup("no command");
}

} // namespace pmsbench
