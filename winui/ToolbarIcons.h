#pragma once
// The tool bar's 16x15 button pictures and the program icon, drawn in code so
// that they look the same under every desktop theme.
#include <QIcon>

QIcon toolbarIcon(int commandId);
QIcon programIcon();
