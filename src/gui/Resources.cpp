#include "Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function at file scope, so it must stay outside any namespace.
static void registerVandrixResources() { Q_INIT_RESOURCE(vandrix); }

void InitVandrixResources()
{
    // Registering the same data twice would list every file twice; do it once per process.
    static const bool registered = (registerVandrixResources(), true);
    (void)registered;
}

QIcon VandrixIcon()
{
    InitVandrixResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vandrix-%1.png").arg(size), QSize(size, size));
    return icon;
}
