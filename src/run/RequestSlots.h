#pragma once

#include <QObject>

// The requests that several readers may have in flight together: a reader takes a slot
// before each request and gives it back when the reply is in. Giving one back says so,
// so whoever shares the slots can offer it to another reader.
class RequestSlots : public QObject {
    Q_OBJECT
public:
    explicit RequestSlots(int limit, QObject *parent = nullptr);

    // Takes a slot: false when every one is in use.
    bool take();
    void give();
    int freeCount() const { return m_limit - m_used; }

Q_SIGNALS:
    // A slot was given back.
    void freed();

private:
    int m_limit;
    int m_used = 0;
};
