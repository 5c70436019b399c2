#pragma once
// The tool bar's 16x15 button pictures, drawn in code so that they look the
// same under every desktop theme.
#include <QIcon>

QIcon toolbarIcon(int commandId);
