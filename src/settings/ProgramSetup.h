#pragma once

#include <QString>

// The program as its front end starts it, made once (ProgramHome::SetupOf) by the window
// or the command line and handed to what needs it; a test makes its own for a program
// file of its own. The window changes the download folder as the user chooses another.
struct ProgramSetup {
    QString programPath;    // the program file
    QString identity;       // its build identity, read when the setup was made
    QString historyPath;    // the history database, UserDB.dat
    QString downloadFolder; // under which account folders are made; ends in one separator
};
