#pragma once

#include <vantrel/vantrel2.h>

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QTableView;
class QTimer;

namespace pmsbench {

class HotelModel;

// The hotel of the standard link in a window of its own: the business date,
// whether the night audit runs, and a row per guest with the columns of the
// `guests` command. It reads the hotel again when told that it may have
// changed, at most every RefreshMs and only while it is shown, so that a
// flood of postings spends its time on the postings rather than on redrawing;
// a row's cells are made only when the row is drawn, so that a hotel of
// thousands of guests costs no more to show than the rows in sight.
class HotelView : public QWidget
{
    Q_OBJECT

public:
    using Source = std::function<vantrel::HotelState()>;
    static constexpr int RefreshMs = 250;

    // source gives the hotel as it stands.
    explicit HotelView(Source source, QWidget *parent = nullptr);
    ~HotelView() override;

    // The hotel may have changed: it is read again within RefreshMs.
    void hotelChanged();
    // Reads the hotel and shows it now.
    void refresh();
    // Why there is no hotel to show (the links keep none), in place of the
    // business date; empty when there is one.
    void setNoHotel(const QString &why);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Widens a column whose rows in sight hold more than it shows, as guests
    // come and as the operator scrolls; a column the operator has narrowed
    // stays so until a longer text comes.
    void fitColumns();

    Source m_source;
    QString m_noHotel;
    QLabel *m_summary;
    QTableView *m_table;
    HotelModel *m_model;
    QTimer *m_refresh;
    bool m_stale = true; // changed since it was last read
    std::vector<int> m_fitted; // each column's width for its content when last fitted
};

} // namespace pmsbench
