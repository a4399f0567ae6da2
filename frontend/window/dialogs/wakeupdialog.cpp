#include "window/dialogs/wakeupdialog.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QTimer>

#include <utility>

namespace pmsbench {

namespace {

// Both pickers start here, whatever the day.
const QDate initialDate(2009, 3, 16);
const QTime initialTime(0, 0, 0);

// The locale's time of day with seconds, as the record carries them; the
// long format's time-zone name means nothing for a wake-up call.
QString timeOfDayFormat(const QLocale &locale)
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    return locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

// The locale's short date with the year in four digits: "M/d/yy" becomes
// "M/d/yyyy", so that no year is mistaken for another century. Quoted text
// is left as it is.
QString fourDigitYearFormat(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString widened;
    bool quoted = false;
    for (qsizetype at = 0; at < format.size();) {
        const QChar c = format.at(at);
        if (c == u'\'') {
            quoted = !quoted;
            widened += c;
            ++at;
            continue;
        }
        qsizetype run = 1;
        while (at + run < format.size() && format.at(at + run) == c)
            ++run;
        widened += !quoted && c == u'y' && run == 2 ? QStringLiteral("yyyy") : format.mid(at, run);
        at += run;
    }
    return widened;
}

// A time field takes what is typed into the section a click put the caret
// in only when that section is selected, as a double click or the arrow keys
// do; after a single click it would take no digit. So a click selects a
// section: the first one, which gives the field the focus, the hour, so that
// the digits of a whole time fill hour, minutes and seconds in turn in every
// locale's form; a later one, the section clicked.
class SectionOnClick : public QObject
{
public:
    explicit SectionOnClick(QDateTimeEdit &field)
        : QObject(&field)
        , m_field(field)
    {
        field.installEventFilter(this);
        if (auto *text = field.findChild<QLineEdit *>())
            text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched == &m_field)
            m_clickedIn = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        if (event->type() == QEvent::MouseButtonRelease && watched != &m_field
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const bool first = std::exchange(m_clickedIn, false);
            // Once the text box has placed its caret.
            QTimer::singleShot(0, &m_field, [this, first] {
                if (first)
                    m_field.setSelectedSection(QDateTimeEdit::HourSection);
                else if (m_field.sectionText(m_field.currentSection()).size() > 0
                         && !m_field.findChild<QLineEdit *>()->hasSelectedText())
                    m_field.setSelectedSection(m_field.currentSection());
            });
        }
        return false;
    }

private:
    QDateTimeEdit &m_field;
    bool m_clickedIn = false; // the focus came with the press of this click
};

} // namespace

WakeupDialog::WakeupDialog(Kind kind, QWidget *parent)
    : CommandDialog(QLatin1String(kind == Kind::Call ? names::dialog::WakeupCall : names::dialog::WakeupCancel),
                    kind == Kind::Call ? QStringLiteral("Set Wake Up Call") : QStringLiteral("Cancel Wake Up Call"),
                    QSize(5505, 3540), parent)
    , m_kind(kind)
{
    addLabel("Label1", QStringLiteral("Room"), QRect(240, 360, 975, 255));
    m_room = addTextBox(names::dialog::Room, QRect(1320, 360, 1095, 375));
    addLabel("Label2", QStringLiteral("Date"), QRect(240, 840, 855, 255));
    m_date = place(new QDateEdit(initialDate, this), names::dialog::Date, QRect(1320, 840, 1335, 375));
    m_date->setDisplayFormat(fourDigitYearFormat(locale()));
    m_date->setCalendarPopup(true);
    addLabel("Label3", QStringLiteral("Time"), QRect(240, 1320, 975, 255));
    m_time = place(new QTimeEdit(initialTime, this), names::dialog::Time, QRect(1320, 1320, 1335, 375));
    m_time->setDisplayFormat(timeOfDayFormat(locale()));
    new SectionOnClick(*m_time);

    connect(addButton(names::dialog::Confirm,
                      kind == Kind::Call ? QLatin1String(names::dialog::SetWakeupButton)
                                         : QLatin1String(names::dialog::CancelWakeupButton),
                      QRect(2160, 3000, 1455, 495)),
            &QPushButton::clicked, this, &WakeupDialog::confirm);
    addCancelButton(QRect(3840, 3000, 1335, 495));
}

void WakeupDialog::confirm()
{
    if (m_kind == Kind::Call)
        confirmWith(command::WakeupCall{m_room->text(), m_date->date(), m_time->time()});
    else
        confirmWith(command::WakeupCancel{m_room->text(), m_date->date(), m_time->time()});
}

} // namespace pmsbench
