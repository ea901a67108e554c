#pragma once

#include <QDialog>

class Form1;

// The settings window: download folder, login, version check, database reset.
class Form2 : public QDialog {
    Q_OBJECT
public:
    // Opens the window modally over the main window (the "設定" button).
    static void Open(Form1 &owner);
};
