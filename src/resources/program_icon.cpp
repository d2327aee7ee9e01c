/*
 * Builds one icon from the resource PNGs of eight sizes, each added with its own size.
 */
#include "program_icon.h"

namespace resources {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/icons/korvix-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace resources
