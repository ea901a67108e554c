#include "AlbumReader.h"

#include "RequestSlots.h"
#include "base/AlbumFun.h"
#include "http/Transfer.h"
#include "site/AlbumPages.h"
#include "site/AlbumSite.h"

#include <QTimer>

#include <algorithm>
#include <utility>

AlbumReader::AlbumReader(const AlbumSite &site, const QString &address, const QString &password,
                         bool locked, std::shared_ptr<RequestSlots> slots, QObject *parent)
    : QObject(parent), m_site(site), m_address(address), m_password(password), m_locked(locked),
      m_slots(std::move(slots))
{
}

void AlbumReader::setRetries(int retries, int delayUnitMs)
{
    m_retries = retries;
    m_retryDelayUnit = delayUnitMs;
}

void AlbumReader::start()
{
    if (m_locked && m_password.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { end(Outcome::NoPassword); }, Qt::QueuedConnection);
        return;
    }
    m_opening = m_locked ? Opening::Password : Opening::FirstPage;
    resume();
}

void AlbumReader::resume()
{
    if (m_opening != Opening::Done) {
        if (takeSlot())
            sendOpeningRequest();
        return;
    }
    requestPages();
    requestFilePages();
}

// The password of a locked album, or page 1; its slot is taken.
void AlbumReader::sendOpeningRequest()
{
    const Opening opening = std::exchange(m_opening, Opening::Done);
    if (opening == Opening::FirstPage) {
        requestPage(1);
        return;
    }
    const AlbumSite::Form form = m_site.albumPasswordForm(m_address, m_password);
    auto *post = Transfer::post(form.address, form.referer, form.body, this);
    post->setStallTimeout(m_stallMs);
    connect(post, &Transfer::finished, this, [this, post] { onPasswordReply(post); });
}

bool AlbumReader::takeSlot()
{
    if (!m_slots->take())
        return false;
    ++m_inFlight;
    return true;
}

void AlbumReader::giveSlot()
{
    --m_inFlight;
    m_slots->give();
}

// Any reply but the refusal counts as accepted, an empty one included.
void AlbumReader::onPasswordReply(Transfer *post)
{
    post->deleteLater();
    giveSlot();
    if (m_site.refusesPassword(textOf(*post))) {
        end(Outcome::WrongPassword);
        return;
    }
    m_opening = Opening::FirstPage;
    resume();
}

// Sends the page's request; its slot is taken.
void AlbumReader::requestPage(int page)
{
    auto *transfer = Transfer::get(m_site.albumPageAddress(m_address, page), Transfer::Kind::Page,
                                   nullptr, this);
    transfer->setStallTimeout(m_stallMs);
    connect(transfer, &Transfer::finished, this,
            [this, page, transfer] { onPage(page, transfer); });
}

// A page that did not arrive whole with a success status is asked for again; once its
// tries are spent it is lost, and read as empty: the album goes on with the pages that
// arrived. A page the program refuses to ask for is lost at once.
void AlbumReader::onPage(int page, Transfer *transfer)
{
    transfer->deleteLater();
    giveSlot();
    const QString text = textOf(*transfer);
    const Transfer::Result &result = transfer->result();
    if (const QString why = result.failure(); !why.isEmpty()) {
        const bool again =
            result.refused.isEmpty() && retryLater(++m_pageTries[page], [this, page] {
                m_pagesDue.append(page);
                requestPages();
            });
        if (again)
            return;
        if (page == 1)
            m_cause = why;
        else
            m_lost.append({QStringLiteral("第 %1 頁").arg(page), why});
        m_pages.insert(page, QString());
    } else {
        m_pages.insert(page, text);
    }
    if (page == 1 && !m_locked && m_site.asksForPassword(m_pages[1])) {
        // A lock the listing did not mark: opened with its password as any locked album.
        m_locked = true;
        m_pages.clear();
        start();
        return;
    }
    if (page == 1) {
        m_lastPage = m_site.lastLinkedPage(m_pages[1], 1);
        m_countedBefore = AlbumPages::RecountEvery;
    }
    recountWhenDue();
    requestPages();
}

// Calls `due` after the wait before the given try; false when the tries are spent.
bool AlbumReader::retryLater(int tries, const std::function<void()> &due)
{
    if (tries > m_retries)
        return false;
    ++m_retriesWaiting;
    QTimer::singleShot(m_retryDelayUnit * tries, this, [this, due] {
        --m_retriesWaiting;
        due();
    });
    return true;
}

// Whether every page that will be read is in.
bool AlbumReader::pagesSettled() const
{
    return m_inFlight == 0 && m_retriesWaiting == 0 && m_pagesDue.isEmpty() &&
           m_nextPage > m_lastPage;
}

// Asks for the pages due again, then the pages whose number is decided, as many as there
// are slots; reads the photos once every page is in.
void AlbumReader::requestPages()
{
    while (!m_pagesDue.isEmpty() && takeSlot())
        requestPage(m_pagesDue.takeFirst());
    while (m_nextPage <= m_lastPage && m_nextPage <= m_countedBefore && takeSlot())
        requestPage(m_nextPage++);
    if (m_countedBefore > 0 && pagesSettled())
        readPhotos();
}

// Page n (a multiple of ten) is read only when the pages before it were counted; the
// count is taken over pages 1 to n - 1 once they are all in.
void AlbumReader::recountWhenDue()
{
    while (m_countedBefore > 0 && m_countedBefore <= m_lastPage) {
        for (int page = 1; page < m_countedBefore; ++page) {
            if (!m_pages.contains(page))
                return;
        }
        m_lastPage = m_site.lastLinkedPage(textOfPagesBefore(m_countedBefore), m_lastPage);
        m_countedBefore += AlbumPages::RecountEvery;
    }
}

QString AlbumReader::textOfPagesBefore(int page) const
{
    QString text;
    for (auto it = m_pages.cbegin(); it != m_pages.cend() && it.key() < page; ++it)
        text += it.value();
    return text;
}

void AlbumReader::readPhotos()
{
    const QString albumText = textOfPagesBefore(m_lastPage + 1);
    m_pages.clear();
    // Read once: later replies find nothing left to do.
    m_countedBefore = 0;
    const QList<AlbumSite::Photo> photos = m_site.readPhotos(albumText);
    if (photos.isEmpty()) {
        end(m_cause.isEmpty() ? Outcome::Read : Outcome::Unreadable);
        return;
    }
    for (const AlbumSite::Photo &read : photos) {
        Photo photo{read.picture, read.caption, read.page, read.marked};
        if (photo.marked) {
            // The photo page's address, for now: the file it names replaces it.
            photo.address = read.page;
            m_markedLeft.append(m_photos.size());
        }
        m_photos.append(photo);
    }
    requestFilePages();
    finishWhenDone();
}

void AlbumReader::requestFilePages()
{
    while (!m_markedLeft.isEmpty() && takeSlot()) {
        const qsizetype photo = m_markedLeft.takeFirst();
        auto *transfer =
            Transfer::get(m_photos[photo].address, Transfer::Kind::Page, nullptr, this);
        transfer->setStallTimeout(m_stallMs);
        connect(transfer, &Transfer::finished, this,
                [this, photo, transfer] { onFilePage(photo, transfer); });
    }
}

// A page that names no file but itself (the site removed it) leaves nothing to fetch: the
// photo page itself is no media file. A page that fails is asked for again as an album
// page is; once lost, its photo is left out too.
void AlbumReader::onFilePage(qsizetype photo, Transfer *transfer)
{
    transfer->deleteLater();
    giveSlot();
    const QString text = textOf(*transfer);
    const Transfer::Result &result = transfer->result();
    if (const QString why = result.failure(); !why.isEmpty()) {
        const bool again =
            result.refused.isEmpty() && retryLater(++m_filePageTries[photo], [this, photo] {
                m_markedLeft.append(photo);
                requestFilePages();
                finishWhenDone();
            });
        if (!again) {
            m_lost.append({m_photos[photo].address, why});
            m_leftOut.append(photo);
        }
        requestFilePages();
        finishWhenDone();
        return;
    }
    const QString file = m_site.fileAddress(text);
    if (!file.isEmpty() && file != m_photos[photo].address) {
        m_photos[photo].address = file;
    } else {
        m_withoutFile.append(m_photos[photo].caption.mid(3));
        m_leftOut.append(photo);
    }
    requestFilePages();
    finishWhenDone();
}

void AlbumReader::finishWhenDone()
{
    if (m_inFlight > 0 || m_retriesWaiting > 0 || !m_markedLeft.isEmpty())
        return;
    leaveOut();
    end(Outcome::Read);
}

void AlbumReader::leaveOut()
{
    std::sort(m_leftOut.begin(), m_leftOut.end(), std::greater<>());
    for (const qsizetype photo : std::as_const(m_leftOut))
        m_photos.removeAt(photo);
    m_leftOut.clear();
}

void AlbumReader::end(Outcome outcome)
{
    m_outcome = outcome;
    Q_EMIT finished();
}

// The page's text; a refused page is reported and reads as empty.
QString AlbumReader::textOf(const Transfer &transfer)
{
    Q_EMIT answered(transfer.address(), transfer.result());
    if (!transfer.result().refused.isEmpty())
        Q_EMIT refused(transfer.result().refused);
    return AlbumFun::Utf8ToText(transfer.result().body);
}
