#include "commandtext.h"
#include "window/activitylog.h"
#include "window/dialogs/commanddialogs.h"
#include "window/emulatorform.h"
#include "window/formfont.h"
#include "window/twips.h"
#include "windowbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using namespace pmsbench;

namespace {

// The six dialogs, as the window holds them.
struct Forms : CommandDialogs
{
    Forms()
        : CommandDialogs(nullptr)
    { }

    // Shows the named dialog once, so that it is loaded, and hides it again.
    QWidget &loaded(const QString &name)
    {
        whenModal([](QWidget &dialog) { click(dialog, "Command2"); });
        if (name == "checkin") {
            checkin.ask();
            return *checkin.dialog();
        }
        if (name == "checkout") {
            checkout.ask();
            return *checkout.dialog();
        }
        if (name == "WakeupCall") {
            wakeupCall.ask();
            return *wakeupCall.dialog();
        }
        if (name == "WakeupCancel") {
            wakeupCancel.ask();
            return *wakeupCancel.dialog();
        }
        if (name == "dnd") {
            dnd.ask();
            return *dnd.dialog();
        }
        phonebar.ask();
        return *phonebar.dialog();
    }
};

QString textOf(QWidget &widget)
{
    if (auto *label = qobject_cast<QLabel *>(&widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(&widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(&widget))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(&widget))
        return combo->currentText();
    return widget.metaObject()->className();
}

} // namespace

using DialogAct = std::function<void(QWidget &dialog)>;
Q_DECLARE_METATYPE(DialogAct)

namespace {

const QString roomChange = QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|");

// The window with a test peer that has opened the link, the log empty.
struct Bench : WindowBench
{
    bool open()
    {
        const bool opened = startAndOpen();
        form.log().clear();
        return opened;
    }

    // Presses a command button and acts on the dialog it shows.
    void command(const char *button, DialogAct act)
    {
        whenModal(std::move(act));
        QTest::mouseClick(&control<QPushButton>(form, button), Qt::LeftButton);
    }

    // What reached the peer up to the room-change record sent after it: shows
    // what a command sent and that it sent nothing else.
    QStringList records()
    {
        click(form, names::window::ChangeRoom);
        if (!QTest::qWaitFor([&] { return peer.records().contains(roomChange); }))
            return {QStringLiteral("<room change never arrived>")};
        QStringList records = peer.records();
        records.removeLast();
        peer.clearReceived();
        return records;
    }
};

DialogAct fill(std::initializer_list<std::pair<const char *, QString>> texts, const char *button)
{
    QList<std::pair<const char *, QString>> entries(texts);
    return [entries, button](QWidget &dialog) {
        for (const auto &[textBox, text] : entries)
            type(dialog, textBox, text);
        click(dialog, button);
    };
}

DialogAct pickWakeup(const QString &room, QDate date, QTime time, const char *button = "Command1")
{
    return [=](QWidget &dialog) {
        type(dialog, "Text1", room);
        control<QDateEdit>(dialog, "DTPicker1").setDate(date);
        control<QTimeEdit>(dialog, "DTPicker2").setTime(time);
        click(dialog, button);
    };
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Log lines carry the locale's time separator: fix it.
        QLocale::setDefault(QLocale::c());
    }

    void cleanup()
    {
        QVERIFY2(dialogsSettled(), "a dialog never came or stayed open");
        QLocale::setDefault(QLocale::c());
    }

    void everyTextFitsAtOneSize_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        for (const char *locale : {"en_US", "de_DE", "C"})
            for (const char *name :
                 {"main window", "checkin", "checkout", "WakeupCall", "WakeupCancel", "dnd", "phonebar"})
                QTest::addRow("%s %s", locale, name) << QString::fromLatin1(locale) << QString::fromLatin1(name);
    }

    // Every label, caption and picker text of a form is set in the one font
    // of all the forms and fits its place: no text runs under the next control
    // or touches it, and no picker hides a part of its value under its buttons.
    void everyTextFitsAtOneSize()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QLocale::setDefault(QLocale(locale));
        Forms forms;
        EmulatorForm window;
        QWidget &form = name == u"main window" ? static_cast<QWidget &>(window) : forms.loaded(name);
        QCOMPARE(form.font(), window.font());
        QCOMPARE(form.font(), formFont(form));
        for (QWidget *control : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<QLabel *>(control) && !qobject_cast<QPushButton *>(control)
                && !qobject_cast<QDateTimeEdit *>(control))
                continue;
            const QString what = control->objectName() + u' ' + textOf(*control);
            QVERIFY2(!control->testAttribute(Qt::WA_SetFont) && control->font() == form.font(), qPrintable(what));
            QVERIFY2(textFits(*control), qPrintable(what));
        }
    }

    // The measure itself: a text one pixel too wide for its place does not fit.
    void textFitsSeesAnOverflow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("room"); // pixels beyond the text's own width; a button adds its margins
        QTest::addColumn<bool>("fits");
        QTest::newRow("label, exactly its width") << "label" << 0 << true;
        QTest::newRow("label, a pixel short") << "label" << -1 << false;
        QTest::newRow("label, neighbour over its end") << "label under a neighbour" << 0 << false;
        QTest::newRow("button, margins around") << "button" << 0 << true;
        QTest::newRow("button, a pixel short") << "button" << -1 << false;
        QTest::newRow("date picker, wide") << "picker" << 80 << true;
        QTest::newRow("date picker, the year under the button") << "picker" << 0 << false;
    }

    void textFitsSeesAnOverflow()
    {
        QFETCH(QString, kind);
        QFETCH(int, room);
        QFETCH(bool, fits);
        QWidget form;
        const QString text = QStringLiteral("Guest Change Room");
        const int width = form.fontMetrics().horizontalAdvance(text);
        QWidget *control = nullptr;
        if (kind.startsWith(u"label")) {
            control = new QLabel(text, &form);
            control->setGeometry(0, 0, width + room, 20);
            if (kind.endsWith(u"neighbour"))
                (new QLineEdit(&form))->setGeometry(width / 2, 0, 50, 20);
        } else if (kind == u"button") {
            auto *button = new QPushButton(text, &form);
            const int margins = 2
                * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                   + button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
            button->setGeometry(0, 0, width + margins + room, 30);
            control = button;
        } else {
            auto *picker = new QDateEdit(QDate(2009, 3, 16), &form);
            picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
            picker->setCalendarPopup(true);
            picker->setGeometry(0, 0, form.fontMetrics().horizontalAdvance(QStringLiteral("12/28/2000")) + room, 25);
            control = picker;
        }
        QCOMPARE(textFits(*control), fits);
    }

    // The date shows its year in four digits, whatever the locale's short form.
    void datePickerShowsFourDigitYears_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US, M/d/yy") << "en_US"
                                       << "3/16/2009";
        QTest::newRow("de_DE, dd.MM.yy") << "de_DE"
                                         << "16.03.2009";
        QTest::newRow("ko_KR, yy. M. d.") << "ko_KR"
                                          << "2009. 3. 16.";
        QTest::newRow("sv_SE, already yyyy") << "sv_SE"
                                             << "2009-03-16";
        QTest::newRow("C") << "C"
                           << "16 Mar 2009";
    }

    void datePickerShowsFourDigitYears()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        Forms forms;
        for (const char *name : {"WakeupCall", "WakeupCancel"}) {
            auto &picker = control<QDateEdit>(forms.loaded(name), "DTPicker1");
            QCOMPARE(picker.text(), shown);
            picker.setDate(QDate(1999, 12, 31));
            QVERIFY2(picker.text().contains(u"1999"), qPrintable(picker.text()));
        }
    }

    // The two labels that ran into their neighbours, measured on their own.
    void labelsEndBeforeTheirControls_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("control");
        QTest::newRow("Room Number") << "Label1"
                                     << "Text1";
        QTest::newRow("Guest Language") << "Label3"
                                        << "Combo1";
    }

    void labelsEndBeforeTheirControls()
    {
        QFETCH(QString, label);
        QFETCH(QString, control);
        Forms forms;
        QWidget &dialog = forms.loaded(QStringLiteral("checkin"));
        auto *text = dialog.findChild<QLabel *>(label);
        auto *next = dialog.findChild<QWidget *>(control);
        QVERIFY(text && next);
        QVERIFY(text->x() + text->fontMetrics().horizontalAdvance(text->text()) < next->x());
    }

    void captionsAndControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("at96dpi");
        QTest::addColumn<QSize>("at120dpi");
        QTest::addColumn<QStringList>("controls"); // name=text, in the form's order

        // 4680 x 3195 and 5505 x 3540 twips.
        const QSize small96(312, 213), small120(390, 266);
        const QSize wakeup96(367, 236), wakeup120(459, 295);
        QTest::newRow("checkin") << "checkin"
                                 << "Guest Check in" << small96 << small120
                                 << QStringList{"Label1=Room Number",    "Text1=",
                                                "Label2=Guestname",      "Text2=",
                                                "Label3=Guest Language", "Combo1=EA  American English",
                                                "Label4=Sharing",        "Check1=Check1",
                                                "Command1=Check in",     "Command2=Cancel"};
        QTest::newRow("checkout bears the check-in caption")
            << "checkout"
            << "Guest Check in" << small96 << small120
            << QStringList{"Label1=Room Number", "Text1=",         "Label4=Sharing", "Check1=Check1",
                           "Command1=Checkout",  "Command2=Cancel"};
        QTest::newRow("WakeupCall")
            << "WakeupCall"
            << "Set Wake Up Call" << wakeup96 << wakeup120
            << QStringList{"Label1=Room",    "Text1=", "Label2=Date", "Label3=Time", "Command1=Set Wakup Call",
                           "Command2=Cancel"};
        QTest::newRow("WakeupCancel")
            << "WakeupCancel"
            << "Cancel Wake Up Call" << wakeup96 << wakeup120
            << QStringList{"Label1=Room",    "Text1=", "Label2=Date", "Label3=Time", "Command1=Cancel Wakup Call",
                           "Command2=Cancel"};
        QTest::newRow("dnd") << "dnd"
                             << "Setting DND for a room" << small96 << small120
                             << QStringList{"Label1=Room Number", "Text1=", "Command3=DND = On", "Command1=DND = Off",
                                            "Command2=Cancel"};
        QTest::newRow("phonebar") << "phonebar"
                                  << "Barring phone in room" << small96 << small120
                                  << QStringList{"Label1=Room Number", "Text1=", "Command3=Bar", "Command1=Unbar",
                                                 "Command2=Cancel"};
    }

    void captionsAndControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QSize, at96dpi);
        QFETCH(QSize, at120dpi);
        QFETCH(QStringList, controls);

        Forms forms;
        QWidget &dialog = forms.loaded(name);
        QCOMPARE(dialog.objectName(), name);
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.size(), atThisDpi(dialog, at96dpi, at120dpi));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        for (const QString &entry : controls) {
            const QString controlName = entry.section('=', 0, 0);
            auto *widget = dialog.findChild<QWidget *>(controlName);
            QVERIFY2(widget, qPrintable(controlName));
            QCOMPARE(textOf(*widget), entry.section('=', 1));
        }
    }

    void placesFromTwips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("controlName");
        QTest::addColumn<QRect>("at96dpi");
        QTest::addColumn<QRect>("at120dpi");
        QTest::newRow("checkin Combo1") << "checkin"
                                        << "Combo1" << QRect(96, 80, 201, 21)
                                        << QRect(120, 100, 251, 26); // {1440, 1200, 3015, 315} twips
        QTest::newRow("checkin Command1")
            << "checkin"
            << "Command1" << QRect(104, 160, 81, 33) << QRect(130, 200, 101, 41); // {1560, 2400, 1215, 495} twips
        QTest::newRow("checkout Check1") << "checkout"
                                         << "Check1" << QRect(96, 40, 17, 17)
                                         << QRect(120, 50, 21, 21); // {1440, 600, 255, 255} twips
        QTest::newRow("WakeupCall DTPicker2")
            << "WakeupCall"
            << "DTPicker2" << QRect(88, 88, 89, 25) << QRect(110, 110, 111, 31); // {1320, 1320, 1335, 375} twips
        QTest::newRow("WakeupCancel Command2")
            << "WakeupCancel"
            << "Command2" << QRect(256, 200, 89, 33) << QRect(320, 250, 111, 41); // {3840, 3000, 1335, 495} twips
        QTest::newRow("dnd Command3") << "dnd"
                                      << "Command3" << QRect(8, 160, 81, 33)
                                      << QRect(10, 200, 101, 41); // {120, 2400, 1215, 495} twips
        QTest::newRow("phonebar Text1") << "phonebar"
                                        << "Text1" << QRect(96, 16, 73, 19)
                                        << QRect(120, 20, 91, 24); // {1440, 240, 1095, 285} twips
    }

    void placesFromTwips()
    {
        QFETCH(QString, name);
        QFETCH(QString, controlName);
        QFETCH(QRect, at96dpi);
        QFETCH(QRect, at120dpi);
        Forms forms;
        QWidget &dialog = forms.loaded(name);
        auto *widget = dialog.findChild<QWidget *>(controlName);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), atThisDpi(dialog, at96dpi, at120dpi));
    }

    void languageListAndFirstText()
    {
        Forms forms;
        auto &combo = control<QComboBox>(forms.loaded("checkin"), "Combo1");
        QVERIFY(combo.isEditable());
        QCOMPARE(combo.currentText(), "EA  American English");
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        QCOMPARE(
            items,
            QStringList({"EA American English", "FR French", "GE German", "IT Italian", "JP Japanese", "SP Spanish"}));
    }

    // The code sent is the first two characters of whatever the box shows.
    void languageCodeOfTheComboText_data()
    {
        QTest::addColumn<int>("pick"); // an entry of the list, or -1 to type
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("untouched first text") << -2 << ""
                                              << "EA";
        QTest::newRow("picked FR French") << 1 << ""
                                          << "FR";
        QTest::newRow("picked SP Spanish") << 5 << ""
                                           << "SP";
        QTest::newRow("typed, lower case kept") << -1 << "fr"
                                                << "fr";
        QTest::newRow("typed, one character") << -1 << "X"
                                              << "X";
        QTest::newRow("typed, empty") << -1 << ""
                                      << "";
        QTest::newRow("typed prefix of an entry is not completed") << -1 << "G"
                                                                   << "G";
    }

    void languageCodeOfTheComboText()
    {
        QFETCH(int, pick);
        QFETCH(QString, typed);
        QFETCH(QString, code);
        Forms forms;
        whenModal([&](QWidget &dialog) {
            auto &combo = control<QComboBox>(dialog, "Combo1");
            if (pick >= 0) {
                combo.setCurrentIndex(pick);
            } else if (pick == -1) {
                combo.setFocus();
                combo.lineEdit()->clear();
                QTest::keyClicks(combo.lineEdit(), typed);
            }
            click(dialog, "Command1");
        });
        const auto command = forms.checkin.ask();
        QVERIFY(command && std::holds_alternative<command::CheckIn>(*command));
        QCOMPARE(std::get<command::CheckIn>(*command).language, code);
    }

    void pickersStartAt16March2009Midnight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("WakeupCall") << "WakeupCall";
        QTest::newRow("WakeupCancel") << "WakeupCancel";
    }

    void pickersStartAt16March2009Midnight()
    {
        QFETCH(QString, name);
        Forms forms;
        QWidget &dialog = forms.loaded(name);
        QCOMPARE(control<QDateEdit>(dialog, "DTPicker1").date(), QDate(2009, 3, 16));
        auto &time = control<QTimeEdit>(dialog, "DTPicker2");
        QCOMPARE(time.time(), QTime(0, 0, 0));
        QVERIFY2(time.displayFormat().contains('s'), qPrintable(time.displayFormat()));
        QVERIFY(time.displayedSections() & QDateTimeEdit::HourSection);
    }

    // One click into the time field and the operator types the time: the
    // digits fill the hour, the minutes and the seconds in turn, in every
    // locale's form of the time of day.
    void wakeupTimeTakesTypedDigits_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("time");
        QTest::newRow("C, 24 hours") << "C"
                                     << "063000" << QTime(6, 30, 0);
        QTest::newRow("de_DE, 24 hours") << "de_DE"
                                         << "171545" << QTime(17, 15, 45);
        QTest::newRow("en_US, morning") << "en_US"
                                        << "063000" << QTime(6, 30, 0);
        QTest::newRow("en_US, afternoon") << "en_US"
                                          << "051510pm" << QTime(17, 15, 10);
        QTest::newRow("fr_FR") << "fr_FR"
                               << "070005" << QTime(7, 0, 5);
        QTest::newRow("ja_JP") << "ja_JP"
                               << "064500" << QTime(6, 45, 0);
        QTest::newRow("ko_KR") << "ko_KR"
                               << "064500" << QTime(6, 45, 0);
        QTest::newRow("ar_EG") << "ar_EG"
                               << "064500" << QTime(6, 45, 0);
    }

    void wakeupTimeTakesTypedDigits()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QTime, time);
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        for (const char *name : {"WakeupCall", "WakeupCancel"}) {
            Forms forms;
            QTime got;
            QString shown;
            whenModal([&](QWidget &dialog) {
                auto &picker = control<QTimeEdit>(dialog, "DTPicker2");
                auto *edit = picker.findChild<QLineEdit *>();
                QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() * 2 / 3, edit->height() / 2));
                QCoreApplication::processEvents(); // as between a click and the first key
                QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &picker, typed);
                got = picker.time();
                shown = picker.text();
                click(dialog, "Command2");
            });
            if (QByteArray(name) == "WakeupCall")
                forms.wakeupCall.ask();
            else
                forms.wakeupCancel.ask();
            QVERIFY2(got == time, qPrintable(QStringLiteral("%1: %2 shown as %3").arg(name, got.toString(), shown)));
        }
    }

    void checkInGivesItsCommand()
    {
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            type(dialog, "Text2", "Test Guest");
            control<QComboBox>(dialog, "Combo1").setCurrentIndex(1);
            QTest::mouseClick(&control<QCheckBox>(dialog, "Check1"), Qt::LeftButton);
            click(dialog, "Command1");
        });
        QCOMPARE(forms.checkin.ask(), Command(command::CheckIn{"101", "Test Guest", "FR", true}));
        QVERIFY(forms.checkin.dialog());
        QVERIFY(forms.checkin.dialog()->isHidden());
    }

    // Texts are taken as they are: blanks and a "|" included.
    void checkOutGivesItsCommand_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("tick");
        QTest::newRow("shared") << "101" << true;
        QTest::newRow("not shared, blanks kept") << " 7 " << false;
        QTest::newRow("empty room") << "" << false;
        QTest::newRow("separator kept") << "1|2" << true;
    }

    void checkOutGivesItsCommand()
    {
        QFETCH(QString, room);
        QFETCH(bool, tick);
        Forms forms;
        whenModal([&](QWidget &dialog) {
            type(dialog, "Text1", room);
            if (tick)
                QTest::mouseClick(&control<QCheckBox>(dialog, "Check1"), Qt::LeftButton);
            click(dialog, "Command1");
        });
        QCOMPARE(forms.checkout.ask(), Command(command::CheckOut{room, tick}));
    }

    void wakeupGivesRoomDateAndTime_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("WakeupCall") << false;
        QTest::newRow("WakeupCancel") << true;
    }

    void wakeupGivesRoomDateAndTime()
    {
        QFETCH(bool, cancel);
        Forms forms;
        auto &form = cancel ? forms.wakeupCancel : forms.wakeupCall;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            control<QDateEdit>(dialog, "DTPicker1").setDate(QDate(2024, 3, 15));
            control<QTimeEdit>(dialog, "DTPicker2").setTime(QTime(6, 30, 0));
            click(dialog, "Command1");
        });
        const QDate date(2024, 3, 15);
        const QTime time(6, 30, 0);
        const Command expected = cancel ? Command(command::WakeupCancel{"101", date, time})
                                        : Command(command::WakeupCall{"101", date, time});
        QCOMPARE(form.ask(), expected);
    }

    void onOffGivesRoomAndSwitch_data()
    {
        QTest::addColumn<bool>("phonebar");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<Command>("command");
        QTest::newRow("DND = On") << false << "Command3"
                                  << "DND = On" << Command(command::DoNotDisturb{"205", true});
        QTest::newRow("DND = Off") << false << "Command1"
                                   << "DND = Off" << Command(command::DoNotDisturb{"205", false});
        QTest::newRow("Bar") << true << "Command3"
                             << "Bar" << Command(command::PhoneBarring{"205", true});
        QTest::newRow("Unbar") << true << "Command1"
                               << "Unbar" << Command(command::PhoneBarring{"205", false});
    }

    void onOffGivesRoomAndSwitch()
    {
        QFETCH(bool, phonebar);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(Command, command);
        Forms forms;
        auto &form = phonebar ? forms.phonebar : forms.dnd;
        whenModal([&](QWidget &dialog) {
            type(dialog, "Text1", "205");
            auto &pressed = control<QPushButton>(dialog, qPrintable(button));
            QCOMPARE(pressed.text(), caption);
            QTest::mouseClick(&pressed, Qt::LeftButton);
        });
        QCOMPARE(form.ask(), command);
    }

    // Cancel, Escape and the close box give no command, even after a
    // confirmation; only the close box discards the dialog.
    void cancellingGivesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("close box") << "close box" << true;
    }

    void cancellingGivesNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, discarded);
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            click(dialog, "Command3");
        });
        QCOMPARE(forms.phonebar.ask(), Command(command::PhoneBarring{"101", true}));
        QPointer<OnOffDialog> first = forms.phonebar.dialog();

        whenModal([&](QWidget &dialog) {
            type(dialog, "Text1", "999");
            if (how == "Cancel")
                click(dialog, "Command2");
            else if (how == "Escape")
                QTest::keyClick(&control<QLineEdit>(dialog, "Text1"), Qt::Key_Escape);
            else
                closeBox(dialog);
        });
        QCOMPARE(forms.phonebar.ask(), std::nullopt);
        QCOMPARE(first.isNull(), discarded);
        QCOMPARE(forms.phonebar.dialog() == nullptr, discarded);
    }

    // Enter in a text box confirms nothing: no button is the default.
    void enterDoesNotConfirm()
    {
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            QTest::keyClick(&control<QLineEdit>(dialog, "Text1"), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            click(dialog, "Command2");
        });
        QCOMPARE(forms.checkout.ask(), std::nullopt);
    }

    void secondShowingKeepsTheEntries()
    {
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            type(dialog, "Text2", "Test Guest");
            control<QComboBox>(dialog, "Combo1").setCurrentIndex(3);
            QTest::mouseClick(&control<QCheckBox>(dialog, "Check1"), Qt::LeftButton);
            click(dialog, "Command2");
        });
        forms.checkin.ask();

        QString room, guest, language;
        bool ticked = false;
        whenModal([&](QWidget &dialog) {
            room = control<QLineEdit>(dialog, "Text1").text();
            guest = control<QLineEdit>(dialog, "Text2").text();
            language = control<QComboBox>(dialog, "Combo1").currentText();
            ticked = control<QCheckBox>(dialog, "Check1").isChecked();
            click(dialog, "Command2");
        });
        forms.checkin.ask();
        QCOMPARE(room, "101");
        QCOMPARE(guest, "Test Guest");
        QCOMPARE(language, "IT Italian");
        QVERIFY(ticked);
    }

    void closeBoxGivesAFreshDialog()
    {
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            control<QDateEdit>(dialog, "DTPicker1").setDate(QDate(2024, 3, 15));
            control<QTimeEdit>(dialog, "DTPicker2").setTime(QTime(6, 30, 0));
            click(dialog, "Command1");
        });
        forms.wakeupCall.ask();

        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "555");
            closeBox(dialog);
        });
        QCOMPARE(forms.wakeupCall.ask(), std::nullopt);

        QString room;
        QDate date;
        QTime time;
        whenModal([&](QWidget &dialog) {
            room = control<QLineEdit>(dialog, "Text1").text();
            date = control<QDateEdit>(dialog, "DTPicker1").date();
            time = control<QTimeEdit>(dialog, "DTPicker2").time();
            click(dialog, "Command2");
        });
        forms.wakeupCall.ask();
        QCOMPARE(room, "");
        QCOMPARE(date, QDate(2009, 3, 16));
        QCOMPARE(time, QTime(0, 0, 0));
    }

    void closeBoxResetsCheckinControls()
    {
        Forms forms;
        whenModal([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            type(dialog, "Text2", "Test Guest");
            control<QComboBox>(dialog, "Combo1").setCurrentIndex(1);
            QTest::mouseClick(&control<QCheckBox>(dialog, "Check1"), Qt::LeftButton);
            closeBox(dialog);
        });
        forms.checkin.ask();
        QWidget &dialog = forms.loaded("checkin");
        QCOMPARE(control<QLineEdit>(dialog, "Text1").text(), "");
        QCOMPARE(control<QLineEdit>(dialog, "Text2").text(), "");
        QCOMPARE(control<QComboBox>(dialog, "Combo1").currentText(), "EA  American English");
        QVERIFY(!control<QCheckBox>(dialog, "Check1").isChecked());
    }

    // The window: each command button, its dialog and what reaches the peer and the log.
    void commandsReachThePeerAndTheLog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<DialogAct>("act");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("lines");

        const QDate march15(2024, 3, 15);
        const QTime half6(6, 30, 0);
        QTest::newRow("check in, shared, French") << "Command2" << DialogAct([](QWidget &dialog) {
            type(dialog, "Text1", "101");
            type(dialog, "Text2", "Test Guest");
            control<QComboBox>(dialog, "Combo1").setCurrentIndex(1);
            QTest::mouseClick(&control<QCheckBox>(dialog, "Check1"), Qt::LeftButton);
            click(dialog, "Command1");
        }) << QStringList{"GI|RN101|GNTest Guest|GLFR|GSY|"}
                                                  << QStringList{};
        QTest::newRow("check in, untouched language")
            << "Command2" << fill({{"Text1", "101"}, {"Text2", "Test Guest"}}, "Command1")
            << QStringList{"GI|RN101|GNTest Guest|GLEA|GSN|"} << QStringList{};
        QTest::newRow("check in, empty room")
            << "Command2" << fill({{"Text2", "Test Guest"}}, "Command1") << QStringList{} << QStringList{};
        QTest::newRow("check in, Cancel")
            << "Command2" << fill({{"Text1", "101"}}, "Command2") << QStringList{} << QStringList{};
        QTest::newRow("check out") << "Command3" << fill({{"Text1", "101"}}, "Command1") << QStringList{"GO|RN101|GSN|"}
                                   << QStringList{};
        QTest::newRow("check out, empty room") << "Command3" << fill({}, "Command1") << QStringList{} << QStringList{};
        QTest::newRow("set wake-up") << "Command4" << pickWakeup("101", march15, half6)
                                     << QStringList{"WR|RN101|DA240315|TI063000|"}
                                     << QStringList{"New wakeup call on room 101 2024-03-15 06:30"};
        QTest::newRow("set wake-up, untouched pickers")
            << "Command4" << fill({{"Text1", "101"}}, "Command1") << QStringList{"WR|RN101|DA090316|TI000000|"}
            << QStringList{"New wakeup call on room 101 2009-03-16 00:00"};
        QTest::newRow("set wake-up, empty room")
            << "Command4" << pickWakeup("", march15, half6) << QStringList{} << QStringList{};
        QTest::newRow("set wake-up, Cancel")
            << "Command4" << pickWakeup("101", march15, half6, "Command2") << QStringList{} << QStringList{};
        QTest::newRow("cancel wake-up") << "Command5" << pickWakeup("101", march15, half6)
                                        << QStringList{"WC|RN101|DA240315|TI063000|"}
                                        << QStringList{"cancel wakeup call on room 101 2024-03-15 06:30"};
        QTest::newRow("cancel wake-up, untouched pickers")
            << "Command5" << fill({{"Text1", "101"}}, "Command1") << QStringList{"WC|RN101|DA090316|TI000000|"}
            << QStringList{"cancel wakeup call on room 101 2009-03-16 00:00"};
        QTest::newRow("cancel wake-up, empty room")
            << "Command5" << pickWakeup("", march15, half6) << QStringList{} << QStringList{};
        QTest::newRow("bar") << "Command6" << fill({{"Text1", "101"}}, "Command3") << QStringList{"RE|RN101|CS0|"}
                             << QStringList{"Phone barring on room 101"};
        QTest::newRow("unbar") << "Command6" << fill({{"Text1", "101"}}, "Command1") << QStringList{"RE|RN101|CS3|"}
                               << QStringList{"Phone unbarring on room 101"};
        QTest::newRow("bar, empty room") << "Command6" << fill({}, "Command3") << QStringList{} << QStringList{};
        QTest::newRow("barring, Cancel") << "Command6" << fill({{"Text1", "101"}}, "Command2") << QStringList{}
                                         << QStringList{};
        QTest::newRow("DND on") << "Command8" << fill({{"Text1", "205"}}, "Command3") << QStringList{"RE|RN205|DNY|"}
                                << QStringList{"Phone DND= True on room 205"};
        QTest::newRow("DND off") << "Command8" << fill({{"Text1", "205"}}, "Command1") << QStringList{"RE|RN205|DNN|"}
                                 << QStringList{"Phone DND= False on room 205"};
        QTest::newRow("DND off, empty room") << "Command8" << fill({}, "Command1") << QStringList{} << QStringList{};
        QTest::newRow("DND, close box") << "Command8" << DialogAct([](QWidget &dialog) {
            type(dialog, "Text1", "205");
            closeBox(dialog);
        }) << QStringList{} << QStringList{};
    }

    void commandsReachThePeerAndTheLog()
    {
        QFETCH(QString, button);
        QFETCH(DialogAct, act);
        QFETCH(QStringList, records);
        QFETCH(QStringList, lines);
        Bench bench;
        QVERIFY(bench.open());
        bench.command(qPrintable(button), act);
        QCOMPARE(bench.records(), records);
        QCOMPARE(bench.logLines(), lines);
    }

    // A confirmation is given once: a later Cancel gives nothing.
    void cancelAfterAConfirmationSendsNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<DialogAct>("confirm");
        QTest::newRow("check in") << "Command2" << fill({{"Text1", "101"}}, "Command1");
        QTest::newRow("check out") << "Command3" << fill({{"Text1", "101"}}, "Command1");
        QTest::newRow("set wake-up") << "Command4" << fill({{"Text1", "101"}}, "Command1");
        QTest::newRow("cancel wake-up") << "Command5" << fill({{"Text1", "101"}}, "Command1");
        QTest::newRow("barring") << "Command6" << fill({{"Text1", "101"}}, "Command3");
        QTest::newRow("DND") << "Command8" << fill({{"Text1", "101"}}, "Command3");
    }

    void cancelAfterAConfirmationSendsNothing()
    {
        QFETCH(QString, button);
        QFETCH(DialogAct, confirm);
        Bench bench;
        QVERIFY(bench.open());
        bench.command(qPrintable(button), confirm);
        QCOMPARE(bench.records().size(), 1);
        bench.form.log().clear();

        bench.command(qPrintable(button), [](QWidget &dialog) { click(dialog, "Command2"); });
        QCOMPARE(bench.records(), QStringList());
        QCOMPARE(bench.logLines(), QStringList());
    }

    // Confirmed again without a change, a dialog gives the same command; after
    // its close box, a fresh one gives a command for an empty room: nothing.
    void entriesLastUntilTheCloseBox()
    {
        Bench bench;
        QVERIFY(bench.open());
        bench.command("Command2", [](QWidget &dialog) {
            type(dialog, "Text1", "101");
            type(dialog, "Text2", "Test Guest");
            control<QComboBox>(dialog, "Combo1").setCurrentIndex(2);
            click(dialog, "Command1");
        });
        bench.command("Command2", [](QWidget &dialog) { click(dialog, "Command1"); });
        QCOMPARE(bench.records(), QStringList(2, "GI|RN101|GNTest Guest|GLGE|GSN|"));

        bench.command("Command2", [](QWidget &dialog) { closeBox(dialog); });
        bench.command("Command2", [](QWidget &dialog) {
            type(dialog, "Text2", "Other Guest");
            click(dialog, "Command1");
        });
        QCOMPARE(bench.records(), QStringList());
        bench.command("Command2", [](QWidget &dialog) {
            type(dialog, "Text1", "102");
            click(dialog, "Command1");
        });
        QCOMPARE(bench.records(), QStringList("GI|RN102|GNOther Guest|GLEA|GSN|"));
    }

    void wakeupCancelNamesItsOwnRoom()
    {
        Bench bench;
        QVERIFY(bench.open());
        bench.command("Command4", fill({{"Text1", "101"}}, "Command1"));
        bench.command("Command5", fill({{"Text1", "202"}}, "Command1"));
        QCOMPARE(bench.records(), QStringList({"WR|RN101|DA090316|TI000000|", "WC|RN202|DA090316|TI000000|"}));
        QCOMPARE(bench.logLines(),
                 QStringList({"New wakeup call on room 101 2009-03-16 00:00",
                              "cancel wakeup call on room 202 2009-03-16 00:00"}));
    }

    void peerReportsAreLoggedWhileADialogIsOpen()
    {
        Bench bench;
        QVERIFY(bench.open());
        bool loggedWhileOpen = false;
        bench.command("Command6", [&](QWidget &dialog) {
            bench.peer.sendRecord("WR|RN101|DA240315|TI063000|");
            loggedWhileOpen = QTest::qWaitFor([&] { return bench.logLines().size() == 1; }) && dialog.isVisible();
            type(dialog, "Text1", "101");
            click(dialog, "Command3");
        });
        QVERIFY(loggedWhileOpen);
        QCOMPARE(bench.logLines(),
                 QStringList({"Wake Up Request from Room 101 at 2024/03/15 06:30:00", "Phone barring on room 101"}));
        QCOMPARE(bench.records(), QStringList("RE|RN101|CS0|"));
    }

    // The link ends while the dialog is open: the buttons go off, and the
    // command still runs to its end; its record has no peer to go to.
    void commandCompletesAfterEndOfCommunication()
    {
        Bench bench;
        QVERIFY(bench.open());
        bool endedWhileOpen = false;
        bench.command("Command4", [&](QWidget &dialog) {
            type(dialog, "Text1", "101");
            bench.peer.sendRecord("LE|");
            endedWhileOpen = QTest::qWaitFor([&] { return !control<QPushButton>(bench.form, "Command4").isEnabled(); })
                && dialog.isVisible();
            click(dialog, "Command1");
        });
        QVERIFY(endedWhileOpen);
        QCOMPARE(bench.logLines(),
                 QStringList({"End of communication", "New wakeup call on room 101 2009-03-16 00:00"}));
        QVERIFY(bench.peer.waitForClosed());
        QCOMPARE(bench.peer.records(), QStringList());
        QVERIFY(!control<QPushButton>(bench.form, "Command4").isEnabled());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
