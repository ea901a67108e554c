#pragma once

#include <QAbstractListModel>

class CopyRun;

// The download list as the window shows it: one row per photo of the run, its path
// below the download folder, checked once the photo is done, in red with its reason as
// tool tip once it is given up. The rows are read from
// the run; the window tells the model when rows were added and when to repaint, so the
// list costs nothing per photo however long it is.
class DownloadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DownloadListModel(QObject *parent = nullptr);

    // Shows the entries of `run` (none for nullptr); the run must outlive its showing.
    void show(const CopyRun *run);
    // The run has added `count` entries after the rows shown.
    void addRows(int count);
    // Rows first to last may have changed.
    void refresh(int first, int last);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const CopyRun *m_run = nullptr;
    int m_rows = 0;
};
