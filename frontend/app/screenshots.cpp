// Renders each window of the program on the offscreen platform to a PNG in
// the folder given, for the README. A window to picture is one row below.
#include "window/dialogs/commanddialogs.h"
#include "window/emulatorform.h"

#include <QApplication>
#include <QDir>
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

using pmsbench::CheckinDialog;
using pmsbench::CheckoutDialog;
using pmsbench::OnOffDialog;
using pmsbench::WakeupDialog;

const Window windows[] = {
    {"emulatorform.png", [] { return std::make_unique<EmulatorForm>(); }},
    {"checkin.png", commandDialog<CheckinDialog>()},
    {"checkout.png", commandDialog<CheckoutDialog>()},
    {"wakeupcall.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Call)},
    {"wakeupcancel.png", commandDialog<WakeupDialog>(WakeupDialog::Kind::Cancel)},
    {"dnd.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::DoNotDisturb)},
    {"phonebar.png", commandDialog<OnOffDialog>(OnOffDialog::Kind::PhoneBarring)},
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
