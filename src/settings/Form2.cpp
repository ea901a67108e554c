/*
 * Holds the settings window's static entry point, taking the main window.
 */
#include "Form2.h"

#include "app/Form1.h"

void Form2::Open(Form1 &owner)
{
    Q_UNUSED(owner);
}
