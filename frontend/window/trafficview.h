#pragma once

#include "link/journal.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace pmsbench {

class LinkSet;
class TrafficModel;

// Every record sent and received on the links, a row each, in a window of
// its own: its time, link, direction, type and text (control characters
// spelled out), and what is wrong with it: why the bench dropped it, or the
// conformance warnings about it. The selected row's fields are shown one a
// line below the rows. Rows can be filtered by link, direction, type and
// room, and copied as text.
//
// The journal behind the rows exists only while the window is shown: a link
// raises its traffic only while something listens, so a closed window costs
// the links nothing. Rows arrive in batches, at most every BatchMs, and the
// newest RowLimit records are kept; the older ones are let go and counted.
class TrafficView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype RowLimit = Journal::DefaultLimit;
    static constexpr int BatchMs = 50;
    // A record of up to 64 KiB would take long to lay out in its cell, again
    // with each paint: the cell shows its start, the copy the whole of it.
    static constexpr qsizetype CellCharacters = 400;

    // The view watches every link of links from when it is shown until it
    // is hidden; rowLimit is the number of records kept.
    explicit TrafficView(const LinkSet &links, qsizetype rowLimit = RowLimit, QWidget *parent = nullptr);
    ~TrafficView() override;

    // The links have changed (set up before Start): the journal follows
    // them from now on.
    void linksChanged();
    // The selected rows as text, a line each, their columns parted by tabs.
    QString selectedText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The link's name in the rows and the link filter.
    QString linkName(qsizetype index) const;
    void startJournal();
    void stopJournal();
    void filterChanged();
    void showSummary();
    void showFields();
    void copySelection() const;

    const LinkSet &m_links;
    qsizetype m_rowLimit;
    std::unique_ptr<Journal> m_journal;
    QDateTime m_since;
    QComboBox *m_link;
    QComboBox *m_direction;
    QLineEdit *m_types;
    QLineEdit *m_room;
    QLabel *m_summary;
    QTableView *m_table;
    QPlainTextEdit *m_fields;
    TrafficModel *m_model;
    bool m_following = true; // the view is at the newest row
};

} // namespace pmsbench
