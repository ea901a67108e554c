#pragma once

#include "run/AccountListing.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QListWidget;

// The albums the window shows: the listing, one album per entry of the album list in
// the same order, with what the window adds to each (the password typed for it, its
// cover once fetched). The list's entries and the albums change only together.
class ListedAlbums {
public:
    struct Entry {
        QString password;            // typed for it
        bool coverFetched = false;   // its cover was asked for in this listing
        std::optional<QImage> cover; // the picture that came; nothing when none did
    };

    explicit ListedAlbums(QListWidget *list);

    // A listing begins: the list empties.
    void clear();
    // The albums of `listing`, one entry each, nothing typed or fetched yet.
    void show(const AccountListing::Listing &listing);

    const AccountListing::Listing &listing() const { return m_listing; }
    int count() const { return int(m_entries.size()); }
    const AccountListing::Album &album(int k) const { return m_listing.albums.at(k); }
    Entry &entry(int k) { return m_entries[k]; }
    const Entry &entry(int k) const { return m_entries.at(k); }
    // Counts the listings begun: a reply for an earlier one is known by it.
    int serial() const { return m_serial; }
    // Counts the times the cover preview was put away for the log (a run started): a
    // cover asked for before is kept, but not shown.
    int previewTurn() const { return m_previewTurn; }
    void putPreviewAway() { ++m_previewTurn; }

    // The albums selected in the list, by index in list order.
    QList<int> selected() const;
    // The passwords typed, one per album.
    QList<QString> passwords() const;

private:
    QListWidget *m_list;
    AccountListing::Listing m_listing;
    QList<Entry> m_entries;
    int m_serial = 0;
    int m_previewTurn = 0;
};
