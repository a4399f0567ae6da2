#include <vantrel/vantrel2.h>

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    vantrel::VANTREL2 link;
    QTextStream out(stdout);
    QObject::connect(&link, &vantrel::VANTREL2::CommunicationStarted, [&] { out << "link started" << Qt::endl; });
    QObject::connect(&link, &vantrel::VANTREL2::EndOfCommunication, [&] { out << "link ended" << Qt::endl; });
    try {
        link.init(QStringLiteral("5010"));
    } catch (const vantrel::LinkError &error) {
        QTextStream(stderr) << error.message() << Qt::endl;
        return 2;
    }
    out << "listening on port 5010" << Qt::endl;
    return app.exec();
}
