// Renders each window of the program on the offscreen platform to a PNG in
// the folder given, for the guide. A window to picture is one row below.
#include "window/dialogs/commanddialogs.h"
#include "window/emulatorform.h"
#include "window/formnames.h"
#include "window/hotelview.h"
#include "window/linksview.h"
#include "window/trafficview.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Window
{
    const char *file;
    std::function<std::unique_ptr<QWidget>()> create;
};

// A command dialog as the operator first sees it.
template <class Dialog, class... Kind>
std::function<std::unique_ptr<QWidget>()> commandDialog(Kind... kind)
{
    return [kind...] { return std::make_unique<Dialog>(kind...); };
}

// The hotel's window over a small hotel on a day with postings.
std::unique_ptr<QWidget> hotelView()
{
    vantrel::HotelState hotel{QDate(2024, 3, 15), false, {}};
    hotel.guests = {
        {QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), 1, false, false, 1, 0, 12.5, 2},
        {QStringLiteral("102"), QStringLiteral("Anna Berg"), QStringLiteral("GE"), 2, false, false, 0, 1, 0, 0},
        {QStringLiteral("102"), QStringLiteral("Jonas Berg"), QStringLiteral("GE"), 3, true, false, 0, 0, 3.2, 1},
        {QStringLiteral("204"), QStringLiteral("Marie Lefort"), QStringLiteral("FR"), 4, false, true, 2, 0, 0, 0},
        {QStringLiteral("310"), QStringLiteral("Paolo Ricci"), QStringLiteral("IT"), 5, false, false, 0, 2, 48.75, 5},
    };
    auto view = std::make_unique<pmsbench::HotelView>([hotel] { return hotel; });
    view->setWindowTitle(QStringLiteral("Corvane PMS Simulator (standard link): hotel"));
    view->resize(616, 200);
    return view;
}

// The main window with a PBX's and a voice mail's link, before the start.
std::unique_ptr<QWidget> severalLinks()
{
    pmsbench::LinkSetup standard;
    standard.mode = vantrel::LinkMode::Standard;
    auto form = std::make_unique<EmulatorForm>();
    standard.encoding = QStringLiteral("CP850");
    pmsbench::NamedLink pbx{QStringLiteral("pbx"), QStringLiteral("5010"), standard};
    standard.encoding = QStringLiteral("UTF-8");
    pmsbench::NamedLink vm{QStringLiteral("vm"), QStringLiteral("5011"), standard};
    form->useLinks({pbx, vm}, QString());
    return form;
}

// Lets the event loop run for a while.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The links' window with two links set up and a third refused.
std::unique_ptr<QWidget> linksWindow()
{
    pmsbench::LinkSetup defaults;
    auto view = std::make_unique<pmsbench::LinksView>(defaults);
    view->setWindowTitle(QStringLiteral("Corvane PMS Simulator: links"));
    const auto enter = [&](const char *name, const char *value) {
        view->findChild<QLineEdit *>(QLatin1String(pmsbench::names::links::Name))->setText(QLatin1String(name));
        view->findChild<QLineEdit *>(QLatin1String(pmsbench::names::links::Value))->setText(QLatin1String(value));
        view->findChild<QPushButton *>(QLatin1String(pmsbench::names::links::Add))->click();
    };
    enter("pbx", "5010,standard,CP850");
    enter("vm", "5011,standard,UTF-8");
    enter("old", "5011,classic");
    view->resize(620, 240);
    return view;
}

// The traffic of a standard link: an interface in this process comes up,
// a guest checks in, a posting is answered and a record is dropped.
std::unique_ptr<QWidget> trafficWindow()
{
    static std::unique_ptr<EmulatorForm> form; // the traffic window's links, until the program ends
    form = std::make_unique<EmulatorForm>();
    pmsbench::LinkSetup standard;
    standard.mode = vantrel::LinkMode::Standard;
    form->useLinkSetup(standard);
    auto view = std::make_unique<pmsbench::TrafficView>(form->links());
    view->setWindowTitle(QStringLiteral("Corvane PMS Simulator (standard link): traffic"));
    view->resize(900, 420);
    view->show();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    form->runCommandLine(QStringLiteral("start %1").arg(port));
    QTcpSocket interface;
    interface.connectToHost(QHostAddress::LocalHost, port);
    interface.waitForConnected(2000);
    wait(100);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss'|'"));
    const auto send = [&](const QString &record) {
        interface.write('\x02' + record.toLatin1() + '\x03');
        interface.flush();
        wait(60);
    };
    for (const char *record :
         {"LD|IFPBX|V#1|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIPS|FLRNPTTAP#DATI|", "LR|RIPA|FLASP#RNCTDATI|", "LA|"})
        send(QLatin1StringView(record) + stamp);
    form->runCommandLine(QStringLiteral("checkin 101 Quendal EA"));
    wait(60);
    send(QStringLiteral("PS|RN101|PTC|TA1250|P#7|") + stamp);
    send(QStringLiteral("PS|RN102|PTC|TA300|P#8|") + stamp);
    send(QStringLiteral("XY|RN101|"));
    wait(200);
    auto *rows = view->findChild<QTableView *>(QLatin1String(pmsbench::names::traffic::Rows));
    rows->selectRow(rows->model()->rowCount() - 4);
    return view;
}

using pmsbench::CheckinDialog;
using pmsbench::CheckoutDialog;
using pmsbench::OnOffDialog;
using pmsbench::WakeupDialog;

const Window windows[] = {
    {"emulatorform.png", [] { return std::make_unique<EmulatorForm>(); }},
    {"severallinks.png", severalLinks},
    {"checkin.png", commandDialog<CheckinDialog>()},
    {"checkout.png", commandDialog<CheckoutDialog>()},
    {"wakeupcall.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Call)},
    {"wakeupcancel.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Cancel)},
    {"dnd.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::DoNotDisturb)},
    {"phonebar.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::PhoneBarring)},
    {"hotelview.png", hotelView},
    {"traffic.png", trafficWindow},
    {"links.png", linksWindow},
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Window &window : windows) {
        const std::unique_ptr<QWidget> widget = window.create();
        widget->show();
        QApplication::processEvents();
        const QString path = folder.filePath(QLatin1String(window.file));
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
