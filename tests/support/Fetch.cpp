#include "Fetch.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

Transfer::Result Fetch(Transfer *transfer)
{
    const std::unique_ptr<Transfer> owned(transfer);
    QSignalSpy finished(transfer, &Transfer::finished);
    if (!finished.wait(120 * 1000))
        qWarning("a transfer did not end within two minutes");
    return transfer->result();
}

QByteArray FetchBytes(const QString &address)
{
    return Fetch(Transfer::Get(address, Transfer::Kind::Page)).body;
}
