#pragma once

#include "link/linksetup.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace pmsbench {

// The links of the bench, set up before Start: a row per link, its name and
// what --link takes after "NAME=" (PORT[,MODE][,ENCODING]), added, changed
// and removed with the checks of the command line. A refusal is said in the
// command line's words and changes nothing. Once the links run, or when the
// command line gave them, the rows are only shown.
class LinksView : public QWidget
{
    Q_OBJECT

public:
    // defaults: what a row does not give, as --link-mode and --encoding.
    explicit LinksView(const LinkSetup &defaults, QWidget *parent = nullptr);

    // The links set up, in order.
    const QList<NamedLink> &links() const { return m_links; }
    // Shows links that can no longer change (they run, or came from the
    // command line), and why.
    void fix(const QList<NamedLink> &links, const QString &why);

signals:
    // The links set up have changed.
    void linksSetUp(const QList<pmsbench::NamedLink> &links);

private:
    struct Row
    {
        QString name;
        QString value; // after "NAME=", as --link reads it
    };
    // Takes the rows if the command line would, or says why not.
    void offer(QList<Row> rows);
    void showRows();
    void rowChosen();
    int chosenRow() const;

    LinkSetup m_defaults;
    QList<Row> m_rows;
    QList<NamedLink> m_links;
    QTableWidget *m_table;
    QLineEdit *m_name;
    QLineEdit *m_value;
    QPushButton *m_add;
    QPushButton *m_change;
    QPushButton *m_remove;
    QLabel *m_problem;
    QLabel *m_note;
};

} // namespace pmsbench
