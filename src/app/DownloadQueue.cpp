#include "DownloadQueue.h"

#include "Form1.h"

DownloadQueue::DownloadQueue(Form1 &form) : QObject(&form), m_form(form) {}

void DownloadQueue::Tick() {}
