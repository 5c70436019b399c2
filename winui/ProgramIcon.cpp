#include "ProgramIcon.h"

QIcon programIcon()
{
    // The resources live in the terravox_ui static library, where nothing
    // references them: registering them here keeps the linker from dropping them.
    static const bool registered = [] {
        Q_INIT_RESOURCE(Terravox);
        return true;
    }();
    (void)registered;
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/terravox-%1.png").arg(size), QSize(size, size));
    return icon;
}
