#pragma once
// Terravox's program icon, the one the main window, the child frames and the
// About box show and the desktop entry installs: PNG pictures drawn once by
// resources/make_icon.py and built into the program as Qt resources.
#include <QIcon>

QIcon programIcon();
